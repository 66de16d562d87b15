#include "Switches.h"

#include <algorithm>

#include "Utf8.h"

namespace tressik {

bool HasSwitch(const std::vector<std::u16string>& args, std::u16string_view name) {
  return std::any_of(args.begin(), args.end(),
                     [name](const std::u16string& arg) { return AsciiEqualIgnoreCase(arg, name); });
}

}  // namespace tressik
