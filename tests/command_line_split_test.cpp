// The checker's rule for splitting a Windows command line into words, as a table: the
// program's name first, then its arguments. Pure text work, so it runs on every host.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CommandLineSplit.h"
#include "Utf8.h"

namespace tressik {
namespace {

struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> words;  // the program's name first
};

std::ostream& operator<<(std::ostream& out, const SplitCase& row) {
  return out << row.name;
}

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, Words) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words);
}

const SplitCase kSplitCases[] = {
    {"Empty", u"", {}},
    {"OnlyBlanks", u"  \t ", {}},
    {"ProgramAlone", u"Tressik.exe", {u"Tressik.exe"}},
    {"QuotedProgramPathWithABlank",
     u"\"C:\\Program Files\\Tressik\\Tressik.exe\" -off",
     {u"C:\\Program Files\\Tressik\\Tressik.exe", u"-off"}},
    {"BlanksAndTabsBetweenWords", u"t  -r\t\t5   -off  ", {u"t", u"-r", u"5", u"-off"}},
    {"ControlCharactersSeparate",
     u"t\x01-r\x1F"
     u"5\x0B-off",
     {u"t", u"-r", u"5", u"-off"}},
    {"QuotePairsBeforeAWordArePassedOver", u"t \"\"\"\"-off", {u"t", u"-off"}},
    {"QuotePairAloneIsNoWord", u"t \"\" -off", {u"t", u"-off"}},
    {"QuotedStretchInsideAWord", u"t \"C:\\My Files\"\\a.bak", {u"t", u"C:\\My Files\\a.bak"}},
    {"QuotedStretchInTheMiddle", u"t a\"b c\"d", {u"t", u"ab cd"}},
    {"EmptyStretchInsideAWord", u"t a\"\"b", {u"t", u"ab"}},
    {"UnclosedQuoteRunsToTheEnd", u"t \"a b  ", {u"t", u"a b  "}},
    {"LoneQuoteAtTheEndEndsTheWords", u"t -off \"", {u"t", u"-off"}},
    {"LoneQuoteAfterPairs", u"t -off \"\"\"", {u"t", u"-off"}},
    {"BackslashesAreOrdinary", u"t C:\\a\\\\b\\ \\\"x y\"", {u"t", u"C:\\a\\\\b\\", u"\\x y"}},
    {"BackslashBeforeAQuoteEscapesNothing", u"t a\\\" b", {u"t", u"a\\ b"}},
    {"QuoteIsNeverPartOfAWord", u"t \"a\"\"b\"", {u"t", u"ab"}},
    {"NonAsciiKept", u"t \u00E9\u4E2D", {u"t", u"\u00E9\u4E2D"}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineArguments, TheProgramsNameIsNoArgument) {
  EXPECT_EQ(CommandLineArguments(u"\"C:\\My Tools\\Tressik.exe\" -off"),
            std::vector<std::u16string>{u"-off"});
  EXPECT_EQ(CommandLineArguments(u"Tressik.exe"), std::vector<std::u16string>{});
  EXPECT_EQ(CommandLineArguments(u""), std::vector<std::u16string>{});
  // Only a lone quote at the end gives an empty word: the program's name itself here.
  EXPECT_EQ(CommandLineArguments(u"\""), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace tressik
