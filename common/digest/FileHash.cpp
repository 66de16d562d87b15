#include "FileHash.h"

#include "Errors.h"
#include "FileErrors.h"
#include "FileHashCheck.h"
#include "FileStream.h"
#include "HashMessageDigest.h"

namespace tressik {

namespace {

platform::FileStamp ReadStamp(const TStampReader& AStamp, std::u16string_view path) {
  platform::FileStamp stamp;
  if (const platform::OsError error = AStamp(stamp); error != platform::kOk) {
    RaiseOpenError(path, error);
  }
  return stamp;
}

}  // namespace

TStampReader StampReaderOf(const TFileStream& stream) {
  return [&stream](platform::FileStamp& stamp) { return stream.Stamp(stamp); };
}

void RaiseIfChanged(const platform::FileStamp& ABefore, const TStampReader& AStamp,
                    std::u16string_view APath) {
  if (ReadStamp(AStamp, APath) != ABefore) RaiseOpenError(APath, platform::kSharingViolation);
}

std::u16string HashStreamAsHexUnchanged(THash& AHash, TStream& AStream,
                                        const platform::FileStamp& ABefore,
                                        const TStampReader& AStamp, std::u16string_view APath) {
  std::u16string digest;
  try {
    digest = AHash.HashStreamAsHex(AStream);
  } catch (const EReadError&) {
    // A file cut short by a writer is that writer's doing, not a failing disk.
    RaiseIfChanged(ABefore, AStamp, APath);
    throw;
  }
  RaiseIfChanged(ABefore, AStamp, APath);
  return digest;
}

namespace {

// The open measured the file already: that is the stamp before. A pseudo-file of the
// kernel is read to its end, as md5sum reads it: its size says nothing, and its content is
// made as it is read, so there is no writer to watch for.
std::u16string HashOpenFile(THashMessageDigest5& hash, TFileStream& stream,
                            std::u16string_view path, const TReadThrough& readThrough = nullptr) {
  const std::unique_ptr<TStream> through = readThrough ? readThrough(stream) : nullptr;
  if (stream.ReadsToEnd()) {
    const TBytes digest = hash.HashStreamToEnd(through ? *through : stream);
    if (stream.ReadFailed()) throw EReadError(std::u16string(kReadErrorText));
    return hash.FormatDigest(digest);
  }
  return HashStreamAsHexUnchanged(hash, through ? *through : stream, stream.OpenStamp(),
                                  StampReaderOf(stream), path);
}

}  // namespace

std::u16string GetFileHash(std::u16string_view path) {
  THashMessageDigest5 hash;
  TFileStream stream(path);
  return HashOpenFile(hash, stream, path);
}

std::optional<std::u16string> GetFileHashIfExists(std::u16string_view path) {
  return GetFileHashIfExists(path, nullptr);
}

namespace {

// The stamp a digest of stream can vouch for: the open's, which the digest found unchanged
// at its end; none for a file read to its end.
std::optional<platform::FileStamp> VouchedStamp(const TFileStream& stream) {
  if (stream.ReadsToEnd()) return std::nullopt;
  return stream.OpenStamp();
}

}  // namespace

TFileDigest GetFileDigest(std::u16string_view path) {
  THashMessageDigest5 hash;
  TFileStream stream(path);
  std::u16string text = HashOpenFile(hash, stream, path);
  return TFileDigest{std::move(text), stream.OpenStamp().id, VouchedStamp(stream)};
}

namespace {

// Tells, once the digest is over whichever way it ended, whether a read of the file
// waited for the disk. By then whatever read the file on another thread has ended.
class TTellWaited {
 public:
  TTellWaited(const TFileStream& stream, bool* waited) : FStream(stream), FWaited(waited) {}
  ~TTellWaited() {
    if (FWaited != nullptr) *FWaited = FStream.ReadsThatWaited() > 0;
  }
  TTellWaited(const TTellWaited&) = delete;
  TTellWaited& operator=(const TTellWaited&) = delete;

 private:
  const TFileStream& FStream;
  bool* const FWaited;
};

}  // namespace

std::optional<TFileDigest> GetFileDigestIfExists(std::u16string_view path,
                                                 const TReadThrough& readThrough,
                                                 bool* waitedForStorage) {
  if (waitedForStorage != nullptr) *waitedForStorage = false;
  THashMessageDigest5 hash;
  bool exists = false;
  TFileStream stream(path, &exists);
  if (!exists) return std::nullopt;
  const TTellWaited tell(stream, waitedForStorage);
  const platform::FileId file = stream.OpenStamp().id;
  std::u16string text = HashOpenFile(hash, stream, path, readThrough);
  return TFileDigest{std::move(text), file, VouchedStamp(stream)};
}

std::optional<std::u16string> GetFileHashIfExists(std::u16string_view path,
                                                  const TReadThrough& readThrough,
                                                  bool* waitedForStorage) {
  std::optional<TFileDigest> digest = GetFileDigestIfExists(path, readThrough, waitedForStorage);
  if (!digest) return std::nullopt;
  return std::move(digest->text);
}

}  // namespace tressik
