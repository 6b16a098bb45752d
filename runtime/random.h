// The 24-bit random generator and the clock that seeds it.
#pragma once

#include <cstdint>

#include "runtime/numeric.h"

namespace veltra {

namespace host {
class Clock;
}

// The generator's record: the whole state, 24 bits.
struct RandomState {
  std::uint32_t randomState = 0x050000;
};

inline constexpr std::uint32_t RandomMultiplier = 0xFD43FD;
inline constexpr std::uint32_t RandomIncrement = 0xC39EC3;
inline constexpr std::uint32_t RandomModulus = 1u << 24;

// Steps the generator and gives state / 2^24 as a Single in [0, 1).
Single nextRandom(RandomState& random);

// Sets bits 8 to 23 of the state to w1 XOR w2, the 16-bit words at bytes 4-5 and 6-7 of the
// double's little-endian form; bits 0 to 7 are kept and the generator does not step.
void seedRandom(RandomState& random, double seed);

// The local time of day in seconds with hundredths, the Single nearest to n / 100.
Single secondsSinceMidnight(host::Clock& clock);

}  // namespace veltra
