// Inside the software engine: the exact loads of a Single and of a 32-bit integer.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/numeric_soft_format.h"

namespace veltra::numeric::soft {

VELTRA_SOFT_INLINE Extended::Extended(Single s) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
  const auto sign = static_cast<std::uint16_t>((bits >> 31) != 0 ? detail::SignBit : 0);
  const std::uint32_t field = (bits >> 23) & 0xFF;
  const std::uint64_t fraction = bits & 0x7FFFFFu;
  if (field - 1 < 0xFE) [[likely]] {  // a normal Single
    signExponentBits = static_cast<std::uint16_t>(sign | (field - 127 + detail::ExponentBias));
    significandBits = detail::IntegerBit | (fraction << 40);
  } else if (field == 0xFF) {
    // An infinity stays one; a NaN becomes the quiet NaN with the same payload.
    signExponentBits = static_cast<std::uint16_t>(sign | detail::ExponentField);
    significandBits =
        detail::IntegerBit | (fraction != 0 ? (std::uint64_t{1} << 62) | (fraction << 40) : 0);
  } else if (fraction != 0) {                      // a Single denormal is a normal Extended
    const int shift = std::countl_zero(fraction);  // brings the top bit to bit 63
    signExponentBits = static_cast<std::uint16_t>(sign | (-86 - shift + detail::ExponentBias));
    significandBits = fraction << shift;
  } else {
    signExponentBits = sign;
    significandBits = 0;
  }
}

VELTRA_SOFT_INLINE Extended Extended::fromInteger(std::int32_t n) {
  if (n == 0) return detail::makeZero(false);
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const int shift = std::countl_zero(magnitude);
  return fromBits(static_cast<std::uint16_t>((n < 0 ? detail::SignBit : 0) |
                                             (63 - shift + detail::ExponentBias)),
                  magnitude << shift);
}

}  // namespace veltra::numeric::soft
