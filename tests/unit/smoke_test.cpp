/*
 * Checks that a newly constructed random state holds its starting value.
 */
#include <gtest/gtest.h>

#include "runtime/random.h"

TEST(Smoke, GeneratorStartsAtItsLoadValue) {
  veltra::RandomState r;
  EXPECT_EQ(r.randomState, 0x050000u);
}
