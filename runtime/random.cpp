#include "runtime/random.h"

#include <bit>
#include <cstring>

#include "runtime/ports.h"

namespace veltra {

Single nextRandom(RandomState& random) {
  const std::uint64_t product = std::uint64_t{random.randomState} * RandomMultiplier;
  random.randomState = static_cast<std::uint32_t>((product + RandomIncrement) % RandomModulus);
  // state / 2^24: the state fits a Single's significand and the divisor is a power of two,
  // so the division and the store are exact in either engine.
  return static_cast<Single>(random.randomState) / 16777216.0f;
}

void seedRandom(RandomState& random, double seed) {
  // The double's bytes, little-endian: w1 = bytes 4-5, w2 = bytes 6-7.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(seed);
  const std::uint32_t w1 = static_cast<std::uint32_t>(bits >> 32) & 0xFFFF;
  const std::uint32_t w2 = static_cast<std::uint32_t>(bits >> 48) & 0xFFFF;
  random.randomState = (random.randomState & 0xFF) | ((w1 ^ w2) << 8);
}

Single secondsSinceMidnight(host::Clock& clock) {
  const host::TimeOfDay t = clock.timeOfDay();
  const std::uint32_t n =
      ((static_cast<std::uint32_t>(t.hours) * 60 + t.minutes) * 60 + t.seconds) * 100 +
      t.hundredths;
  // n is below 2^24 and exact; n / 100 never lies halfway between two Singles, so the double
  // quotient rounded to a Single is the one rounding of the Extended quotient.
  return static_cast<Single>(static_cast<double>(n) / 100.0);
}

}  // namespace veltra
