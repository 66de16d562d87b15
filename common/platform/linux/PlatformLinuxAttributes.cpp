// The extended attributes a save carries from the list it replaces to the new file: a
// POSIX ACL (system.posix_acl_access), an SELinux label (security.selinux), an
// administrator's user.* notes. The list's permissions may rest on them, so a save that
// cannot carry one over fails before the rename and leaves the list whole.

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "PlatformLinuxInternal.h"

namespace tressik::platform::posix {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Attributes the kernel keeps for the content (IMA's digest, EVM's seal): the old
// content's values would be false for the new one, and the kernel gives the new file its
// own.
bool DescribesContent(std::string_view name) {
  return name == "security.ima" || name == "security.evm";
}

// A file system without extended attributes has none to carry.
bool NoAttributesHere(int error) {
  return error == ENOTSUP;
}

// Reads one of the xattr calls' variable-sized results into bytes, asking again when it
// grew between the size query and the read. 0 or the errno.
template <typename Call>
int ReadSized(Call call, std::string& bytes) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    bytes.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = call(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

int ListNames(int fd, std::vector<std::string>& names) {
  std::string list;
  const int error =
      ReadSized([fd](char* to, size_t size) { return flistxattr(fd, to, size); }, list);
  if (error != 0) return NoAttributesHere(error) ? 0 : error;
  for (size_t start = 0; start < list.size();) {
    const size_t end = list.find('\0', start);
    names.push_back(list.substr(start, end - start));
    start = end == std::string::npos ? list.size() : end + 1;
  }
  return 0;
}

int ReadValue(int fd, const std::string& name, std::string& value) {
  return ReadSized(
      [fd, &name](char* to, size_t size) { return fgetxattr(fd, name.c_str(), to, size); }, value);
}

// Gives the new file one attribute of the old, unless it has that value already (a label
// the security policy gave it at creation needs no right to set it again).
int CarryOver(int from, int to, const std::string& name) {
  std::string value;
  if (const int error = ReadValue(from, name, value); error != 0) {
    return error == ENODATA ? 0 : error;  // gone meanwhile: nothing to carry
  }
  std::string present;
  if (ReadValue(to, name, present) == 0 && present == value) return 0;
  if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  return 0;
}

}  // namespace

int CopyExtendedAttributes(int from, int to) {
  std::vector<std::string> names;
  if (const int error = ListNames(from, names); error != 0) return error;
  for (const std::string& name : names) {
    if (DescribesContent(name)) continue;
    if (const int error = CarryOver(from, to, name); error != 0) return error;
  }
  // A new file in a folder with a default ACL inherits it; the list had none, and the
  // save must not open it to the users that ACL names.
  if (std::find(names.begin(), names.end(), kAccessAcl) == names.end() &&
      fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && !NoAttributesHere(errno)) {
    return errno;
  }
  return 0;
}

}  // namespace tressik::platform::posix
