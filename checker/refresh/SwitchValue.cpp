#include "SwitchValue.h"

#include "Utf8.h"

namespace tressik {

namespace {
bool IsSwitchNamed(std::u16string_view arg, std::u16string_view name) {
  if (arg.empty() || (arg[0] != u'-' && arg[0] != u'/')) return false;
  // Only the start has to match: the switch may carry any tail ("-rate", "/Refresh").
  return arg.size() > name.size() && AsciiEqualIgnoreCase(arg.substr(1, name.size()), name);
}
}  // namespace

std::u16string GetSwitchValue(const std::vector<std::u16string>& args, std::u16string_view name) {
  std::u16string result;
  // The last switch that has a value wins; a switch in the last place has none and
  // leaves an earlier value standing.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (IsSwitchNamed(args[i], name)) result = args[i + 1];
  }
  return result;
}

}  // namespace tressik
