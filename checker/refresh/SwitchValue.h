#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tressik {

// The argument after the last switch named by name that has an argument after it, or the
// empty text. A switch is an argument whose first character is "-" or "/" and whose
// following characters begin with name, ASCII letters compared without case: "-r", "/R",
// "-rate" and "/Refresh" are all switches named by "r". args are the arguments after the
// program's name.
std::u16string GetSwitchValue(const std::vector<std::u16string>& args, std::u16string_view name);

}  // namespace tressik
