#include "FormServices.h"

#include "Errors.h"
#include "FileHash.h"
#include "HashListLocation.h"
#include "Platform.h"

namespace tressik::admin {

namespace {

// Without its own path the tool has no list beside it: FormShow fails with this error
// (shown in the error box) rather than falling back on another folder.
std::u16string ProgramPathOrRaise() {
  std::u16string path;
  if (const platform::OsError error = platform::OwnProgramPath(path); error != platform::kOk) {
    throw EOSError(std::u16string(kNoOwnPathText) + platform::ErrorText(error));
  }
  return path;
}

}  // namespace

TFormServices TFormServices::System() {
  return TFormServices{
      [] { return ProgramPathOrRaise(); },
      [](std::u16string_view path) {
        std::optional<std::int64_t> size;
        const bool exists = platform::FileExists(path, size);
        return TFileFound(exists, size);
      },
      [](std::u16string_view path) {
        TFileDigest digest = GetFileDigest(path);
        return TDigestRead(std::move(digest.text), digest.stamp);
      },
      [](std::u16string_view path) -> std::optional<platform::FileStamp> {
        platform::File file;
        if (file.OpenRead(path) != platform::kOk || file.ReadsToEnd()) return std::nullopt;
        return file.OpenStamp();
      },
      [](std::u16string_view path) -> std::optional<platform::FileIdentity> {
        platform::FileIdentity identity;
        if (platform::GetFileIdentity(path, identity) != platform::kOk) return std::nullopt;
        return identity;
      },
  };
}

}  // namespace tressik::admin
