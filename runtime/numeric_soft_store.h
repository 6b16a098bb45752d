// Inside the software engine: the store of an Extended value to a Single, rounded once, with
// the same rounding rule as every other rounding of the engine.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft {

namespace detail {
// The store of a value outside the normal Single range (a zero, a denormal result, an overflow,
// an infinity or a NaN), or of an encoding that is not a normal Extended.
inline Single storeSingleOutsideNormalRange(Extended x);
}  // namespace detail

// Rounded once, straight from the Extended value, to the Single format with its denormals.
// A normal Extended of a Single's exponent range takes the short way: the 24 rounded
// significand bits, integer bit included, are added onto the exponent field less one, so that
// a carry out of the significand lands in the exponent, and a carry into the all-ones field is
// the overflow of a rounded magnitude beyond the largest Single.
VELTRA_SOFT_INLINE Single storeSingle(Extended x) {
  using namespace detail;
  const auto field = static_cast<std::uint32_t>(x.signExponentBits & ExponentField);
  const std::uint64_t sig = x.significandBits;
  const std::uint32_t belowField = field - (ExponentBias - 126);  // Single field less one
  if (belowField <= 253 && (sig & IntegerBit) != 0) [[likely]] {
    const std::uint64_t kept = sig >> 40;  // bit 23 is the integer bit
    const std::uint64_t up = roundingIncrement(kept, sig << 24);
    const auto magnitude =
        static_cast<std::uint32_t>((std::uint64_t{belowField} << 23) + kept + up);
    if (magnitude >= 0x7F800000u) [[unlikely]]
      raiseError(Overflow);
    const std::uint32_t sign = (x.signExponentBits & SignBit) != 0 ? 0x80000000u : 0;
    return std::bit_cast<Single>(sign | magnitude);
  }
  return storeSingleOutsideNormalRange(x);
}

inline Single detail::storeSingleOutsideNormalRange(Extended x) {
  using namespace detail;
  const Unpacked u = unpack(x);
  if (u.kind == Class::Zero) return u.negative ? -0.0f : 0.0f;
  if (u.kind != Class::Finite) [[unlikely]]
    raiseError(Overflow);  // an infinity or a NaN stored
  const Rounded r =
      roundToPrecision(u.negative, u.exponent, u128{u.significand} << 64, SinglePrecision);
  const std::uint32_t sig24 = static_cast<std::uint32_t>(r.significand >> 40);
  const std::uint32_t field =
      (sig24 & 0x800000u) != 0 ? static_cast<std::uint32_t>(r.exponent + 127) << 23 : 0;
  return std::bit_cast<Single>((r.negative ? 0x80000000u : 0) | field | (sig24 & 0x7FFFFFu));
}

}  // namespace veltra::numeric::soft
