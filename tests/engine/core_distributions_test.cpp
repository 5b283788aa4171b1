#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "engine/core/Distributions.h"

namespace kelvra {
namespace {

// These numbers follow from the standard's engines and our own code alone, so they are the same
// with every standard library (checked natively and in the browser build). A change here changes
// every seeded board.
TEST(DistributionsTest, SeededDrawsAreFixedNumbers) {
  std::mt19937_64 e64(1);
  std::vector<int> ints;
  for (int i = 0; i < 8; ++i) ints.push_back(UniformInt(e64, 0, 9));
  EXPECT_EQ(ints, (std::vector<int>{8, 2, 0, 6, 4, 9, 8, 5}));

  std::mt19937 e32(7);  // two 32-bit draws make one 64-bit draw
  EXPECT_DOUBLE_EQ(UniformUnit(e32), 0.07630829122554017);
  EXPECT_DOUBLE_EQ(UniformUnit(e32), 0.779918795758619);

  std::mt19937_64 f(3);
  EXPECT_FLOAT_EQ(UniformUnitFloat(f), 0.558765948f);
}

TEST(DistributionsTest, RangesHoldAtTheirEdges) {
  std::mt19937_64 e(42);
  EXPECT_EQ(UniformInt(e, 5, 5), 5);
  EXPECT_EQ(UniformInt(e, 5, 2), 5);  // an empty range gives its lower end
  EXPECT_EQ(UniformBelow(e, 0), 0u);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = UniformInt(e, -3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    sawLow |= v == -3;
    sawHigh |= v == 3;
    const int wide = UniformInt(e, INT_MIN, INT_MAX);  // the full span does not overflow
    (void)wide;
    const double u = UniformUnit(e);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const float uf = UniformUnitFloat(e);
    ASSERT_GE(uf, 0.0f);
    ASSERT_LT(uf, 1.0f);
  }
  EXPECT_TRUE(sawLow && sawHigh);
}

}  // namespace
}  // namespace kelvra
