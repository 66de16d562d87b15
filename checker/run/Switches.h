#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tressik {

// True when one of args (the arguments after the program's name) equals name as a whole,
// with the ASCII letters compared without regard to case and every other character
// compared exactly: "/OFF" is "/off", "--off" and "/off:1" are not.
bool HasSwitch(const std::vector<std::u16string>& args, std::u16string_view name);

}  // namespace tressik
