#pragma once
// The checker's console texts and WriteMsg, through which every message but the missing
// hash list's goes, so that the quiet switches silence them all in one place.

#include <string>
#include <string_view>

namespace tressik {

inline constexpr std::u16string_view kEntryArrow = u" --> ";
inline constexpr std::u16string_view kFileNotFoundText = u"File not found";
inline constexpr std::u16string_view kSumMismatchText = u"Has sum mismatch";
inline constexpr std::u16string_view kOkText = u"Ok";

// "File <list> is not found!"
std::u16string ListNotFoundMessage(std::u16string_view iniFileName);

// Nothing while Verbose is false; else text to standard output, then the line end when
// lineEnd is true. Raises EInOutError when the output cannot be written.
void WriteMsg(std::u16string_view text, bool lineEnd);

}  // namespace tressik
