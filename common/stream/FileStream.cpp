/*
 * Reads a file through platform::File and keeps its own position beside it. Reads advance that
 * position by the bytes delivered, and a seek changes it only once the file has accepted the
 * target. Callers see a failed read as 0 bytes, so FReadFailed, which stays set, tells it from the
 * end.
 */
#include "FileStream.h"

#include "Errors.h"
#include "FileErrors.h"

namespace tressik {

namespace {
[[noreturn]] void RaiseReadError() {
  throw EReadError(std::u16string(kReadErrorText));
}
}  // namespace

TFileStream::TFileStream(std::u16string_view fileName, bool* exists, platform::HeldFolder* folder) {
  const platform::OsError error = FFile.OpenRead(fileName, exists, folder);
  if (error != platform::kOk && (exists == nullptr || *exists)) RaiseOpenError(fileName, error);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  const int64_t delivered = FFile.Read(buffer, count);
  if (delivered < 0) FReadFailed = true;
  if (delivered <= 0) return 0;
  FPosition += delivered;
  return delivered;
}

int64_t TFileStream::ReadIfInMemory(void* buffer, int64_t count) {
  const int64_t delivered = FFile.ReadIfInMemory(buffer, count);
  // Passed on before the sign tests, so it neither counts as a failure nor moves the position.
  if (delivered == platform::File::kNotInMemory) return delivered;
  if (delivered < 0) FReadFailed = true;
  if (delivered <= 0) return 0;
  FPosition += delivered;
  return delivered;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target += FPosition;
  if (origin == TSeekOrigin::soEnd) target += Size();
  // Position() arrives here as offset 0 from the current position and so returns without touching
  // the file.
  if (target == FPosition) return FPosition;
  if (FFile.Seek(target) != platform::kOk) RaiseReadError();
  FPosition = target;
  return FPosition;
}

}  // namespace tressik
