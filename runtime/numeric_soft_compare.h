// Inside the software engine: the exact comparison of two Extended values.
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_format.h"

namespace veltra::numeric::soft {

namespace detail {
// A NaN, or an encoding the x87 refuses (an unnormal, a pseudo-infinity or pseudo-NaN).
VELTRA_SOFT_INLINE bool isNotANumber(Extended x) {
  const int field = x.signExponentBits & ExponentField;
  const bool integerBit = (x.significandBits & IntegerBit) != 0;
  return field == ExponentField ? x.significandBits != IntegerBit : (field != 0 && !integerBit);
}
// The place of a value that is not a NaN in the order of all values: the exponent field and the
// significand as one number (a pseudo-denormal sits with the smallest normals, which it
// equals), negated for a negative value. +0 and -0 both have place 0.
VELTRA_SOFT_INLINE __int128 orderOf(Extended x) {
  const int field = x.signExponentBits & ExponentField;
  const int place = field | (field == 0 && (x.significandBits & IntegerBit) != 0 ? 1 : 0);
  const __int128 magnitude =
      static_cast<__int128>((u128{static_cast<unsigned>(place)} << 64) | x.significandBits);
  return (x.signExponentBits & SignBit) != 0 ? -magnitude : magnitude;
}
// The general path of compareValues, for every pair: a NaN is an invalid operation, error 6.
VELTRA_SOFT_INLINE Comparison compareGenerally(Extended left, Extended right) {
  if (isNotANumber(left) || isNotANumber(right)) [[unlikely]]
    raiseError(Overflow);
  const __int128 a = orderOf(left), b = orderOf(right);
  return a < b ? Comparison::Less : (a > b ? Comparison::Greater : Comparison::Equal);
}
}  // namespace detail

VELTRA_SOFT_INLINE Comparison compareValues(Extended left, Extended right) {
  using namespace detail;
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  // Two normal values (no zero among them): the signs, then the magnitudes as (field, sig).
  if (fieldLeft - 1 < ExponentField - 1 && fieldRight - 1 < ExponentField - 1 &&
      (left.significandBits & right.significandBits & IntegerBit) != 0) [[likely]] {
    const bool leftNegative = (left.signExponentBits & SignBit) != 0;
    const bool rightNegative = (right.signExponentBits & SignBit) != 0;
    if (leftNegative != rightNegative) return leftNegative ? Comparison::Less : Comparison::Greater;
    const bool larger = fieldLeft != fieldRight ? fieldLeft > fieldRight
                                                : left.significandBits > right.significandBits;
    const bool same = fieldLeft == fieldRight && left.significandBits == right.significandBits;
    if (same) return Comparison::Equal;
    return larger != leftNegative ? Comparison::Greater : Comparison::Less;
  }
  return compareGenerally(left, right);
}

}  // namespace veltra::numeric::soft
