/*
 * Checks how DescribeError turns a held exception into a kind and a message: the program's own
 * errors keep both, allocation failures read as EOutOfMemory, and a foreign exception or a thrown
 * int falls back to Exception.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "ErrorReport.h"
#include "Errors.h"

namespace tressik {
namespace {

// Taken by value with its concrete type, since make_exception_ptr copies the static type and a
// base parameter would slice the error.
TErrorDescription Describe(auto error) {
  return DescribeError(std::make_exception_ptr(error));
}

TEST(DescribeError, SystemErrorsKeepTheirClassNameAndMessage) {
  const auto open = Describe(EFOpenError(u"Cannot open file \"/a\". Not a regular file"));
  EXPECT_EQ(open.kind, u"EFOpenError");
  EXPECT_EQ(open.message, u"Cannot open file \"/a\". Not a regular file");
  EXPECT_EQ(Describe(EInOutError(u"x")).kind, u"EInOutError");
  EXPECT_EQ(Describe(EPathTooLongException(u"y")).kind, u"EPathTooLongException");
}

TEST(DescribeError, MemoryExhaustionIsOutOfMemory) {
  const auto report = Describe(std::bad_alloc());
  EXPECT_EQ(report.kind, u"EOutOfMemory");
  EXPECT_EQ(report.message, u"Out of memory");
  EXPECT_EQ(Describe(std::bad_array_new_length()).kind, u"EOutOfMemory");
}

TEST(DescribeError, ForeignErrorsUseTheRootClass) {
  const auto report = Describe(std::runtime_error("strange"));
  EXPECT_EQ(report.kind, u"Exception");
  EXPECT_EQ(report.message, u"strange");
  // An int carries no text, so just the kind is checked.
  EXPECT_EQ(Describe(42).kind, u"Exception");
}

}  // namespace
}  // namespace tressik
