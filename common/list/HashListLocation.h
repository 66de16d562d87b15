#pragma once

#include <string>
#include <string_view>

namespace tressik {

// The checker looks for "<program minus extension>Adm.ini", the admin tool for
// "<program minus extension>.ini": side by side under their usual names both use
// TressikAdm.ini.
inline constexpr std::u16string_view kCheckerListEnding = u"Adm.ini";
inline constexpr std::u16string_view kAdminListEnding = u".ini";
// The start of either program's error when the system cannot tell its own path, and so
// where its list is; the OS's text follows.
inline constexpr std::u16string_view kNoOwnPathText = u"Cannot tell the program's own path. ";

// Removes the extension (from the last "." of the last name, by the host's separators) and
// appends ending.
std::u16string ChangeExtensionTo(std::u16string_view programPath, std::u16string_view ending);

}  // namespace tressik
