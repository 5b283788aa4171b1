#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Portability.h"

namespace kelvra {
namespace {

// The strtod-based reader must agree with the standard reader wherever both exist, so numbers in
// scripts and options read the same in the browser build.
TEST(PortabilityTest, FloatReaderAgreesWithTheStandardOne) {
  for (const std::string text : {"0", "1.5", "-2.25", "1e3", "1E-2", "  1", "+1", "-", "", ".5", "5.",
                                 "0x1p3", "1.5abc", "inf", "-nan", "1e999", "abc", "--1", "1e", "12,5"}) {
    SCOPED_TRACE("'" + text + "'");
    double expected = -7, actual = -7;
    const auto want = std::from_chars(text.data(), text.data() + text.size(), expected);
    const auto got = detail::FloatFromChars(text.data(), text.data() + text.size(), actual);
    EXPECT_EQ(static_cast<int>(got.ec), static_cast<int>(want.ec));
    EXPECT_EQ(got.ptr - text.data(), want.ptr - text.data());
    if (want.ec == std::errc() && !std::isnan(expected)) {
      EXPECT_EQ(actual, expected);
    }
  }
}

TEST(PortabilityTest, RandomBytesAreFilledAndDiffer) {
  unsigned char a[300] = {}, b[300] = {};
  ASSERT_TRUE(FillRandomBytes(a, sizeof a));
  ASSERT_TRUE(FillRandomBytes(b, sizeof b));
  EXPECT_NE(std::string(a, a + sizeof a), std::string(b, b + sizeof b));
}

}  // namespace
}  // namespace kelvra
