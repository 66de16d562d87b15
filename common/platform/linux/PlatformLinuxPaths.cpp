// The program's own path, full paths and the existence tests.

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "PlatformLinuxInternal.h"

namespace tressik::platform {

namespace {

bool ReadLink(const char* path, std::string& target) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink(path, buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool CurrentFolder(std::string& folder) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      folder = buffer.data();
      return true;
    }
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// Folds "." and repeated "/" of an absolute path without looking at the disk. ".." stays:
// after a symbolic link it leads to the link target's parent, so folding it away would
// name another file than the one the system opens.
std::u16string FoldAbsolute(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (!part.empty() && part != u".") parts.push_back(part);
    start = end + 1;
  }
  std::u16string folded;
  for (const auto part : parts) {
    folded += u'/';
    folded += part;
  }
  return folded.empty() ? u"/" : folded;
}

// Neither found nor a usable name: the test fails outright. Anything else (access
// denied on the path itself, say) sends the existence test to a folder scan.
bool IsAbsentError(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP;
}

// Fallback when the attributes cannot be read: look for the name in its folder.
// Returns the entry's type, or nothing when the scan does not find it.
std::optional<unsigned char> ScanFolderFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  // A name without a folder lies in the current one.
  const std::string folder = posix::FolderPart(std::string_view(path));
  const char* const scanned = folder.empty() ? "." : folder.c_str();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(scanned), closedir);
  if (!dir) return std::nullopt;
  while (const dirent* entry = readdir(dir.get())) {
    if (name == entry->d_name) return entry->d_type;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The kernel marks the path of a program file that was deleted or replaced while it runs
// with this suffix; the path it was started from is the part before it. A file whose name
// really ends so is the running program itself, and keeps its name.
std::string WithoutDeletedMark(const std::string& target) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (!target.ends_with(kDeleted)) return target;
  struct stat running, named;
  if (stat("/proc/self/exe", &running) == 0 && stat(target.c_str(), &named) == 0 &&
      running.st_dev == named.st_dev && running.st_ino == named.st_ino) {
    return target;
  }
  return target.substr(0, target.size() - kDeleted.size());
}

}  // namespace

OsError OwnProgramPath(std::u16string& path) {
  std::string target;
  if (!ReadLink("/proc/self/exe", target)) return errno;
  // Anything but a full path (a pseudo-name of the kernel) tells no folder.
  if (target.empty() || target.front() != '/') return ENOENT;
  path = DecodeFileName(WithoutDeletedMark(target));
  return kOk;
}

OsError GetFullPath(std::u16string_view path, std::u16string& fullPath) {
  if (!path.empty() && path.front() == u'/') {
    fullPath = FoldAbsolute(path);
    return kOk;
  }
  std::string folder;
  if (!CurrentFolder(folder)) return errno;
  std::u16string joined = DecodeFileName(folder);
  joined += u'/';
  joined += path;
  fullPath = FoldAbsolute(joined);
  return kOk;
}

bool FileExists(std::u16string_view path, std::optional<int64_t>& regularFileSize) {
  regularFileSize.reset();
  if (path.empty()) return false;
  const auto name = EncodeFileName(path);
  if (!name) return false;
  struct stat info;
  if (stat(name->c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) regularFileSize = static_cast<int64_t>(info.st_size);
    return !S_ISDIR(info.st_mode);
  }
  if (IsAbsentError(errno)) return false;
  const auto type = ScanFolderFor(*name);
  return type && *type != DT_DIR;
}

bool DirectoryExists(std::u16string_view path) {
  if (path.empty()) return false;
  const auto name = EncodeFileName(path);
  if (!name) return false;
  struct stat info;
  if (stat(name->c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // Access denied and the like: the folder may well be there.
  return !IsAbsentError(errno);
}

}  // namespace tressik::platform
