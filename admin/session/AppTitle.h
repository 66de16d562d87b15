#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tressik::admin {

// The toolkit's (or system's) Unicode lower case of a text.
using TLowerCase = std::function<std::u16string(std::u16string_view)>;

// The title of the information and error boxes: the program file's name without its
// folder, cut at its first ".", every character after the first in lower case
// ("/opt/TressikAdm" gives "Tressikadm", "ABC.Tool.exe" gives "Abc"). The folder ends at
// the host's last separator.
std::u16string ApplicationTitle(std::u16string_view programPath, const TLowerCase& lowerCase);

// The same for the running program: its own path from programPath, or fallbackPath (the
// name the shell knows it by) when programPath raises because the system cannot tell it.
std::u16string BoxTitle(const std::function<std::u16string()>& programPath,
                        std::u16string_view fallbackPath, const TLowerCase& lowerCase);

}  // namespace tressik::admin
