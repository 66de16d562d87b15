// The value of a switch, over whole argument lists: which argument counts as a switch named
// by "r", and which of several values wins.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SwitchValue.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik {
namespace {

using test::U16;

struct SwitchCase {
  std::vector<const char*> args;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const SwitchCase& c) {
  out << '[';
  for (const char* arg : c.args) out << ' ' << arg;
  return out << " ]";
}

const SwitchCase kSwitchCases[] = {
    {{}, ""},
    {{"-r", "5"}, "5"},
    {{"/r", "5"}, "5"},
    {{"-R", "5"}, "5"},
    {{"/R", "3"}, "3"},
    {{"-rate", "3"}, "3"},
    {{"/Refresh", "3"}, "3"},
    {{"-off", "-r", "5", "x"}, "5"},
    // The last switch with a value wins; one in the last place has none.
    {{"-r", "5", "-r", "7"}, "7"},
    {{"-r", "5", "-r"}, "5"},
    {{"-r"}, ""},
    {{"x", "-r"}, ""},
    // The value is the next argument, never text inside the switch.
    {{"-r5"}, ""},
    {{"-r5", "6"}, "6"},
    // Whatever follows is the value, even another switch or an empty argument.
    {{"-r", "-off"}, "-off"},
    {{"-r", ""}, ""},
    {{"-r", "-r", "4"}, "4"},
    // Not switches named by "r".
    {{"--r", "5"}, ""},
    {{"r", "5"}, ""},
    {{"-", "5"}, ""},
    {{"/", "5"}, ""},
    {{"", "5"}, ""},
    {{"-x", "5"}, ""},
    {{"\\r", "5"}, ""},
    {{"-\xC5\x95", "5"}, ""},  // r with acute accent: only ASCII letters fold
};

class SwitchValueTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchValueTest, TakesTheArgumentAfterTheLastSwitch) {
  const SwitchCase& c = GetParam();
  std::vector<std::u16string> args;
  for (const char* arg : c.args) args.push_back(U16(arg));
  EXPECT_EQ(GetSwitchValue(args, u"r"), U16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchValueTest, ::testing::ValuesIn(kSwitchCases));

TEST(SwitchValue, LongerNamesMatchTheirWholeLengthWithoutCase) {
  const std::vector<std::u16string> args = {u"/OFFx", u"1", u"-of", u"2"};
  EXPECT_EQ(GetSwitchValue(args, u"off"), u"1");
}

}  // namespace
}  // namespace tressik
