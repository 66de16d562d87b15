#include "Switches.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tressik {
namespace {

struct SwitchCase {
  std::vector<std::u16string> args;
  bool quiet;
};

// Readable test names in listings: "[ -r 5 /off ]" (other than ASCII as \uXXXX).
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "[ ";
  for (const auto& arg : c.args) {
    for (const char16_t unit : arg) {
      if (unit >= 0x20 && unit < 0x7F) {
        *os << static_cast<char>(unit);
      } else {
        *os << "\\u" << std::hex << static_cast<int>(unit) << std::dec;
      }
    }
    *os << ' ';
  }
  *os << ']';
}

class HasSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

// The run asks for "/off" and then "-off"; a case is quiet when either is present.
TEST_P(HasSwitchTest, QuietSwitches) {
  const SwitchCase& c = GetParam();
  EXPECT_EQ(HasSwitch(c.args, u"/off") || HasSwitch(c.args, u"-off"), c.quiet);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HasSwitchTest,
    ::testing::Values(
        SwitchCase{{}, false}, SwitchCase{{u"/off"}, true}, SwitchCase{{u"-off"}, true},
        SwitchCase{{u"/OFF"}, true}, SwitchCase{{u"-Off"}, true}, SwitchCase{{u"-oFf"}, true},
        SwitchCase{{u"-r", u"5", u"x", u"/off"}, true}, SwitchCase{{u"/off", u"-r"}, true},
        SwitchCase{{u"--off"}, false}, SwitchCase{{u"off"}, false}, SwitchCase{{u"/off:1"}, false},
        SwitchCase{{u"/offx"}, false}, SwitchCase{{u" /off"}, false}, SwitchCase{{u"/off "}, false},
        SwitchCase{{u"/of"}, false}, SwitchCase{{u"\\off"}, false}, SwitchCase{{u""}, false},
        // Only ASCII letters fold: the Kelvin sign and dotless i are no k or i.
        SwitchCase{{u"/\u212Aff"}, false}, SwitchCase{{u"-\u00D8ff"}, false}));

TEST(HasSwitch, ComparesWholeArgumentsWithAsciiCaseFolding) {
  const std::vector<std::u16string> args{u"-R", u"7", u"/Refresh"};
  EXPECT_TRUE(HasSwitch(args, u"-r"));
  EXPECT_TRUE(HasSwitch(args, u"7"));
  EXPECT_TRUE(HasSwitch(args, u"/REFRESH"));
  EXPECT_FALSE(HasSwitch(args, u"/refres"));
  EXPECT_FALSE(HasSwitch(args, u"-"));
}

}  // namespace
}  // namespace tressik
