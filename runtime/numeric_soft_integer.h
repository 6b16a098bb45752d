// Inside the software engine: the conversions of an Extended value to a 16-bit or 32-bit
// integer, ties to even, with the range test on the rounded integer.
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft {

namespace detail {
// The general path of roundToRange, for every value.
inline std::int32_t roundToRangeGenerally(Extended x, std::int32_t min, std::int32_t max) {
  const Unpacked u = unpack(x);
  if (u.kind > Class::Finite || u.exponent >= 32) [[unlikely]]  // NaN, infinity, |x| >= 2^32
    raiseError(Overflow);
  const std::int64_t n = nearestIntegerOf(u);
  if (n < min || n > max) [[unlikely]]
    raiseError(Overflow);
  return static_cast<std::int32_t>(n);
}

// x rounded to an integer, ties to even, which must lie in [min, max]; else error 6 (also for
// an infinity or a NaN).
// A normal value of magnitude in [1/2, 2^31), the element numbers, colours and coordinates of
// the program among them, takes the short way: the units bit and the fraction, left-aligned,
// straight from the significand.
VELTRA_SOFT_INLINE std::int32_t roundToRange(Extended x, std::int32_t min, std::int32_t max) {
  const auto field = static_cast<std::uint32_t>(x.signExponentBits & ExponentField);
  const std::uint64_t sig = x.significandBits;
  const std::uint32_t shift = field - (ExponentBias - 1);  // exponent + 1: bits above the point
  if (shift <= 31 && (sig & IntegerBit) != 0) [[likely]] {
    const auto magnitude = static_cast<std::int64_t>(nearestInteger(sig, shift).magnitude);
    const std::int64_t n = (x.signExponentBits & SignBit) != 0 ? -magnitude : magnitude;
    if (n < min || n > max) [[unlikely]]
      raiseError(Overflow);
    return static_cast<std::int32_t>(n);
  }
  return roundToRangeGenerally(x, min, max);
}
}  // namespace detail

VELTRA_SOFT_INLINE std::int16_t roundToInt16(Extended x) {
  return static_cast<std::int16_t>(detail::roundToRange(x, -32768, 32767));
}
VELTRA_SOFT_INLINE std::int32_t roundToInt32(Extended x) {
  return detail::roundToRange(x, -2147483647 - 1, 2147483647);
}

}  // namespace veltra::numeric::soft
