#include "FormServices.h"

#include <memory>

#include "Errors.h"
#include "FileHash.h"
#include "FileStream.h"
#include "HashListLocation.h"
#include "Platform.h"

namespace tressik::admin {

namespace {

// The open file as the digest reads it, telling the window how far the read has come: one
// relaxed store per piece, nothing that could slow the read.
class TCountingStream final : public TStream {
 public:
  TCountingStream(TStream& file, TReadCounter& counter) : FFile(file), FCounter(counter) {
    FCounter.size.store(FFile.Size(), std::memory_order_relaxed);
  }
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t read = FFile.Read(buffer, count);
    if (read > 0) Count(read);
    return read;
  }
  const uint8_t* ViewBuffer(int64_t count) override {
    const uint8_t* view = FFile.ViewBuffer(count);
    if (view != nullptr) Count(count);
    return view;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FFile.Seek(offset, origin); }
  int64_t Size() override { return FFile.Size(); }

 private:
  void Count(int64_t bytes) {
    FDone += bytes;
    FCounter.done.store(FDone, std::memory_order_relaxed);
  }

  TStream& FFile;
  TReadCounter& FCounter;
  int64_t FDone = 0;
};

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
      [](std::u16string_view path, TReadCounter& counter) {
        TFileDigest digest = GetFileDigest(path, [&counter](TFileStream& file) {
          return std::make_unique<TCountingStream>(file, counter);
        });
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
