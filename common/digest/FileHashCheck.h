#pragma once
// The digest of an open file with the check that nobody wrote it meanwhile. Locks on
// POSIX are advisory, so a writer that does not lock is not kept out; comparing the
// file's stamp (size, last-write time, change time and identity) before and after the
// digest catches it instead, also a writer that puts the last-write time back.
// Separate from GetFileHash so that a test can supply the stamps.

#include <functional>
#include <string>
#include <string_view>

#include "Hash.h"
#include "Platform.h"
#include "Stream.h"

namespace tressik {

using TStampReader = std::function<platform::OsError(platform::FileStamp& stamp)>;

class TFileStream;
// The stamp of the open file, read anew at each call.
TStampReader StampReaderOf(const TFileStream& stream);

// Reads AStamp once and raises EFOpenError "Cannot open file "<full path>". <the
// sharing-violation text>" when it differs from ABefore, EFOpenError with the OS text when
// it cannot be read.
void RaiseIfChanged(const platform::FileStamp& ABefore, const TStampReader& AStamp,
                    std::u16string_view APath);

// HashStreamAsHex of the stream, whose stamp before the digest is ABefore (an open that
// measured the file gives it); AStamp is read once, after the digest. Raises EFOpenError
// "Cannot open file "<full path>". <the sharing-violation text>" when the stamps before
// and after differ (also when the read ran short because the file shrank), EFOpenError
// with the OS text when the stamp after cannot be read, and passes every other error on.
std::u16string HashStreamAsHexUnchanged(THash& AHash, TStream& AStream,
                                        const platform::FileStamp& ABefore,
                                        const TStampReader& AStamp, std::u16string_view APath);

}  // namespace tressik
