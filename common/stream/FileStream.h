#pragma once

#include <string>
#include <string_view>

#include "Platform.h"
#include "Stream.h"

namespace tressik {

// An existing file opened for reading, other readers allowed and writers locked out.
// The file is closed when the stream is destroyed.
class TFileStream final : public TStream {
 public:
  // Raises EFOpenError "Cannot open file "<full path>". <OS text>" when the file cannot
  // be opened (missing, a folder, not a regular file or block device, locked).
  // When exists is given, the file existence test comes first, in one with the open: when
  // fileName fails it, *exists is false, nothing is raised and the stream stays closed.
  // Given a folder, the name is looked up in the folder it holds (platform::HeldFolder).
  explicit TFileStream(std::u16string_view fileName, bool* exists = nullptr,
                       platform::HeldFolder* folder = nullptr);

  // A failed read delivers 0 bytes, like the end of the file.
  int64_t Read(void* buffer, int64_t count) override;
  // platform::File::ReadIfInMemory: maybe fewer bytes than asked, 0 at the end or when the
  // read failed, or platform::File::kNotInMemory (the system reads them meanwhile).
  int64_t ReadIfInMemory(void* buffer, int64_t count);
  // Raises EReadError when the file cannot be positioned.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The size measured by the open. Writers are locked out while the stream is open, so it
  // holds for the stream's life; one that ignores the lock shows up in the next Stamp.
  int64_t Size() override { return FFile.OpenStamp().size; }

  // Size and modification time, to tell afterwards whether anyone wrote meanwhile.
  platform::OsError Stamp(platform::FileStamp& stamp) const { return FFile.Stamp(stamp); }
  // The same, as the open measured them.
  const platform::FileStamp& OpenStamp() const { return FFile.OpenStamp(); }
  // A file whose measured size is not its length (a pseudo-file of the kernel): it is read
  // until the end reports itself.
  bool ReadsToEnd() const { return FFile.ReadsToEnd(); }
  // A read failed (and delivered 0 bytes, like the end).
  bool ReadFailed() const { return FReadFailed; }
  // Reads so far that had to wait for the disk (platform::File::ReadsThatWaited).
  uint64_t ReadsThatWaited() const { return FFile.ReadsThatWaited(); }

 private:
  platform::File FFile;
  int64_t FPosition = 0;
  bool FReadFailed = false;
};

}  // namespace tressik
