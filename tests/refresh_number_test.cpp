// The refresh count's number reader, case by case: every accepted form, every boundary of
// the 32-bit range, and the texts that are not numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "RefreshNumber.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik {
namespace {

using test::U16;

struct NumberCase {
  const char* text;
  std::optional<int32_t> expected;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
  return out << '"' << c.text << '"';
}

constexpr std::nullopt_t kNoNumber = std::nullopt;

const NumberCase kNumberCases[] = {
    // Plain decimal.
    {"0", 0},
    {"5", 5},
    {"100", 100},
    {"007", 7},
    {"+5", 5},
    {"-3", -3},
    {"-0", 0},
    // Decimal boundaries.
    {"2147483647", INT32_MAX},
    {"2147483648", kNoNumber},
    {"-2147483648", INT32_MIN},
    {"-2147483649", kNoNumber},
    {"+2147483647", INT32_MAX},
    {"+2147483648", kNoNumber},
    {"00000000002147483647", INT32_MAX},
    {"99999999999999999999999", kNoNumber},
    // Hexadecimal prefixes.
    {"$10", 16},
    {"0x10", 16},
    {"0X10", 16},
    {"x1F", 31},
    {"X1f", 31},
    {"0X1f", 31},
    {"$aBcD", 0xABCD},
    // Hexadecimal boundaries: two's complement from 80000000 on.
    {"$7FFFFFFF", INT32_MAX},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"$100000000", kNoNumber},
    {"$000000010", 16},
    {"$00000000FFFFFFFF", -1},
    {"0x000000000000000001", 1},
    // The sign comes first and applies to the 32-bit value.
    {"+$10", 16},
    {"-0x10", -16},
    {"-$10", -16},
    {"-$FFFFFFFF", 1},
    {"-$80000000", INT32_MIN},
    {"-$7FFFFFFF", -INT32_MAX},
    // Blanks: only U+0020, only at the start.
    {" 5", 5},
    {"  -7", -7},
    {"   $10", 16},
    {"5 ", kNoNumber},
    {"- 5", kNoNumber},
    {"$ 10", kNoNumber},
    {"\t5", kNoNumber},
    {"\xC2\xA0"
     "5",
     kNoNumber},  // no-break space
    {" ", kNoNumber},
    // No digits, or something after them.
    {"", kNoNumber},
    {"-", kNoNumber},
    {"+", kNoNumber},
    {"$", kNoNumber},
    {"x", kNoNumber},
    {"0x", kNoNumber},
    {"-0x", kNoNumber},
    {"1.5", kNoNumber},
    {"abc", kNoNumber},
    {"5a", kNoNumber},
    {"$1G", kNoNumber},
    {"0x1g", kNoNumber},
    {"00x10", kNoNumber},
    {"0$10", kNoNumber},
    {"$-10", kNoNumber},
    {"$+10", kNoNumber},
    {"+-5", kNoNumber},
    {"--5", kNoNumber},
    {"1e3", kNoNumber},
    {"\"\"", kNoNumber},
    {"\xEF\xBC\x95", kNoNumber},  // fullwidth digit five: digits are ASCII only
};

class RefreshNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RefreshNumberTest, ReadsTheWholeText) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ReadNumber(U16(c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RefreshNumberTest, ::testing::ValuesIn(kNumberCases));

}  // namespace
}  // namespace tressik
