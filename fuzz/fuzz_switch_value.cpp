// GetSwitchValue over argument lists against a reference that walks the list backwards:
// the value is the argument after the last switch that has one.

#include <cstdlib>

#include "FuzzText.h"
#include "SwitchValue.h"
#include "Utf8.h"

using namespace tressik;

namespace {

bool IsSwitchNamed(const std::u16string& arg, std::u16string_view name) {
  if (arg.empty() || (arg[0] != u'-' && arg[0] != u'/')) return false;
  if (arg.size() - 1 < name.size()) return false;
  return AsciiEqualIgnoreCase(std::u16string_view(arg).substr(1, name.size()), name);
}

std::u16string Reference(const std::vector<std::u16string>& args, std::u16string_view name) {
  for (size_t i = args.size(); i-- > 1;) {
    if (IsSwitchNamed(args[i - 1], name)) return args[i];
  }
  return u"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the switch name, the rest are the arguments.
  static const std::u16string_view kNames[] = {u"r", u"R", u"off", u"", u"\u00E9"};
  const std::u16string_view name = kNames[data[0] % 5];
  const auto args = fuzz::ArgumentsOf(fuzz::TextOf(data + 1, size - 1));
  if (GetSwitchValue(args, name) != Reference(args, name)) abort();
  return 0;
}
