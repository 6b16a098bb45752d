/*
 * Follows a time of day into the random generator: a fake clock gives secondsSinceMidnight a fixed
 * time, the resulting Single is widened to double for seedRandom, and nextRandom draws from the
 * seeded state. Tests that seed or draw start from their own RandomState, because a seed keeps
 * part of the old state and a draw moves it on. Seeds and states are compared exactly, since one
 * wrong bit would change the whole sequence after it.
 */
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/support/fakes.h"

namespace veltra {
namespace {

struct ClockCase {
  host::TimeOfDay time;
  Single seconds;
  std::uint32_t seededState;
};

// The clock value and the state it seeds, for the generator's start value 0x050000.
TEST(RandomClock, SeedsFromTheTimeOfDay) {
  // Each state is the XOR of the two upper 16-bit words of the seconds as a double, placed above
  // the low byte: 43200.5 is 0x40E51810 followed by zeros, and 0x40E5 ^ 0x1810 = 0x58F5.
  const ClockCase cases[] = {
      {{12, 0, 0, 50}, 43200.5f, 0x58F500},
      {{0, 0, 0, 0}, 0.0f, 0x000000},
      {{23, 59, 59, 99}, 86399.9921875f, 0x570A00},
      {{0, 0, 1, 0}, 1.0f, 0x3FF000},
  };
  for (const ClockCase& c : cases) {
    testing::FixedTestClock clock;
    clock.time = c.time;
    const Single seconds = secondsSinceMidnight(clock);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(seconds), std::bit_cast<std::uint32_t>(c.seconds));
    RandomState random;
    seedRandom(random, static_cast<double>(seconds));
    EXPECT_EQ(random.randomState, c.seededState) << c.seconds;
  }
}

TEST(RandomClock, HundredthsAreNotKeptAboveSixtyFiveThousandSeconds) {
  testing::FixedTestClock clock;
  clock.time = {18, 31, 7, 13};
  // From 65536 up, neighbouring Singles lie 1/128 apart, so .13 lands on 17/128 = .1328125.
  EXPECT_EQ(secondsSinceMidnight(clock), 66667.1328125f);
}

TEST(RandomClock, EveryHundredthOfTheDayIsTheNearestSingle) {
  testing::FixedTestClock clock;
  // The step of 7 shares no factor with 100, so every hundredths value from 0 to 99 still occurs.
  for (std::uint32_t n = 0; n < 8640000; n += 7) {
    const std::uint32_t s = n / 100;
    clock.time = {static_cast<std::uint8_t>(s / 3600), static_cast<std::uint8_t>(s / 60 % 60),
                  static_cast<std::uint8_t>(s % 60), static_cast<std::uint8_t>(n % 100)};
    const long double exact = static_cast<long double>(n) / 100.0L;
    ASSERT_EQ(secondsSinceMidnight(clock), static_cast<float>(exact)) << n;
  }
}

TEST(Random, WorkedExampleAtNoonAndAHalf) {
  RandomState random;
  seedRandom(random, 43200.5);
  const std::uint32_t states[] = {0xCCBFC3, 0x042B7A, 0xD58455, 0x6AA5C4, 0x3FBD77};
  for (std::uint32_t state : states) {
    const Single r = nextRandom(random);
    EXPECT_EQ(random.randomState, state);
    // A state below 2^24 fits a Single's 24-bit significand, so the quotient is exact and can be
    // compared with EXPECT_EQ.
    EXPECT_EQ(r, static_cast<Single>(state) / 16777216.0f);
  }
}

TEST(Random, MidnightSequence) {
  RandomState random;
  seedRandom(random, 0.0);
  const float expected[] = {0.764141262f, 0.35764277f, 0.106862366f, 0.707531214f, 0.0480417609f};
  for (float e : expected) EXPECT_FLOAT_EQ(nextRandom(random), e);
}

TEST(Random, UnseededFirstDraw) {
  RandomState random;
  EXPECT_EQ(nextRandom(random), static_cast<Single>(0xB49EC3) / 16777216.0f);
}

TEST(Random, SeedKeepsTheLowByteAndDoesNotStep) {
  RandomState random;
  random.randomState = 0x1234AB;
  seedRandom(random, 1.0);
  EXPECT_EQ(random.randomState, 0x3FF0ABu);
}

TEST(Random, ReturnsZeroWhenTheStateStepsToZeroAndNeverOne) {
  // The state before 0: s * M + I = 0 (mod 2^24), found by stepping the inverse recurrence.
  RandomState random;
  std::uint32_t before = 0;
  // Tries the forward step on each state in turn; the product is taken in 64 bits so that it
  // cannot overflow before the remainder.
  for (std::uint32_t s = 0; s < RandomModulus; ++s) {
    if ((std::uint64_t{s} * RandomMultiplier + RandomIncrement) % RandomModulus == 0) {
      before = s;
      break;
    }
  }
  random.randomState = before;
  EXPECT_EQ(nextRandom(random), 0.0f);
  // The highest state, whose own quotient 1 - 2^-24 is still a Single below 1.
  random.randomState = RandomModulus - 1;
  for (int i = 0; i < 100000; ++i) ASSERT_LT(nextRandom(random), 1.0f);
}

}  // namespace
}  // namespace veltra
