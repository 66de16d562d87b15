#pragma once

#include <string>
#include <string_view>

namespace tressik::admin {

// The title of the information and error boxes: the program file's name without its
// folder, cut at its first ".", every character after the first in lower case
// ("/opt/TressikAdm" gives "Tressikadm", "ABC.Tool.exe" gives "Abc").
std::u16string ApplicationTitle(std::u16string_view programPath);

}  // namespace tressik::admin
