// Inside the software engine: the Extended format's fields and an Extended value taken apart.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/numeric_soft.h"
#include "runtime/numeric_soft_wide.h"

namespace veltra::numeric::soft::detail {

inline constexpr int ExponentBias = 16383;
inline constexpr std::uint16_t SignBit = 0x8000;
inline constexpr std::uint16_t ExponentField = 0x7FFF;
inline constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
inline constexpr std::int32_t MinNormalExponent = 1 - ExponentBias;

enum class Class : std::uint8_t { Zero, Finite, Infinite, NotANumber };

// An Extended value taken apart. A finite value is significand * 2^(exponent - 63) with bit 63
// of the significand set: denormals (and pseudo-denormals) are normalised here, so a denormal's
// exponent lies below -16382. Encodings the x87 refuses as operands (unnormals,
// pseudo-infinities, pseudo-NaNs) count as NaNs: an operation on them is an invalid operation.
struct Unpacked {
  Class kind = Class::Zero;
  bool negative = false;
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;
};

VELTRA_SOFT_INLINE Unpacked unpack(Extended x) {
  const bool negative = (x.signExponentBits & SignBit) != 0;
  const int field = x.signExponentBits & ExponentField;
  const std::uint64_t sig = x.significandBits;
  if (field != 0 && field != ExponentField && (sig & IntegerBit) != 0) [[likely]]
    return {Class::Finite, negative, field - ExponentBias, sig};
  if (field == 0) {
    if (sig == 0) return {Class::Zero, negative, 0, 0};
    const int shift = std::countl_zero(sig);
    return {Class::Finite, negative, MinNormalExponent - shift, sig << shift};
  }
  if (field == ExponentField && sig == IntegerBit) return {Class::Infinite, negative, 0, sig};
  return {Class::NotANumber, negative, 0, sig};
}

inline constexpr Extended makeZero(bool negative) {
  return Extended::fromBits(negative ? SignBit : 0, 0);
}
inline constexpr Extended One = Extended::fromBits(ExponentBias, IntegerBit);

// The sign bit of a product or quotient of a and b.
VELTRA_SOFT_INLINE std::uint16_t signOfProduct(Extended a, Extended b) {
  return static_cast<std::uint16_t>((a.signExponentBits ^ b.signExponentBits) & SignBit);
}

inline Extended negated(Extended x) {
  return Extended::fromBits(static_cast<std::uint16_t>(x.signExponentBits ^ SignBit),
                            x.significandBits);
}

// The result of an arithmetic operation on an infinity or a NaN, other than a finite value
// divided by an infinity, is an infinity or a NaN: error 6, as for the hardware engine.
[[noreturn]] inline void invalidOrOverflow() {
  raiseError(Overflow);
}

}  // namespace veltra::numeric::soft::detail
