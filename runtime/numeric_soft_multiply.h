// Inside the software engine: multiplication. Two normal operands of moderate exponents (the
// program's products) take the short way, which cannot leave the normal range; the general
// path takes every other pair; both end in the one round-and-pack step.
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft {

// The product of two finite Singles widened: of their 24-bit significands, exact in one word,
// so neither rounding nor a check; a zero operand gives the zero of the product's sign.
VELTRA_SOFT_INLINE Extended multiplyWithoutCheck(Extended left, Extended right) {
  using namespace detail;
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  // An infinity or a NaN (never a Single the program holds): the checked product refuses it.
  if (fieldLeft == ExponentField || fieldRight == ExponentField) [[unlikely]]
    return left * right;
  const std::uint64_t product = (left.significandBits >> 32) * (right.significandBits >> 32);
  const auto sign =
      static_cast<std::uint16_t>((left.signExponentBits ^ right.signExponentBits) & SignBit);
  if (product == 0) return Extended::fromBits(sign, 0);
  const unsigned shift = (product & IntegerBit) != 0 ? 0 : 1;  // the product is in [2^62, 2^64)
  const unsigned field = fieldLeft + fieldRight - ExponentBias + 1 - shift;
  return Extended::fromBits(static_cast<std::uint16_t>(sign | field), product << shift);
}

namespace detail {
// A normal operand whose exponent lies within 8000 of 0: the product of two such can neither
// overflow nor leave the normal range, and is rounded without the general path's checks.
VELTRA_SOFT_INLINE bool isPlainProductOperand(unsigned field, std::uint64_t sig) {
  return field - (ExponentBias - 8000) <= 16000 && (sig & IntegerBit) != 0;
}
// Both operands such: the exponents tested apart, the two integer bits in one test.
VELTRA_SOFT_INLINE bool arePlainProductOperands(unsigned fieldLeft, unsigned fieldRight,
                                                std::uint64_t sigLeft, std::uint64_t sigRight) {
  return fieldLeft - (ExponentBias - 8000) <= 16000 &&
         fieldRight - (ExponentBias - 8000) <= 16000 && (sigLeft & sigRight & IntegerBit) != 0;
}
// The general path: the exact product of two finite nonzero values, rounded.
VELTRA_SOFT_INLINE Extended multiplyFinite(const Unpacked& a, const Unpacked& b) {
  const u128 product = multiplyWide(a.significand, b.significand);  // in [2^126, 2^128), exact
  const int shift = (product & TopBit) != 0 ? 0 : 1;
  const u128 normalised = doubledIf(product, shift != 0);
  return roundPackExtended(a.negative != b.negative ? SignBit : 0,
                           std::int64_t{a.exponent} + b.exponent + 1 - shift + ExponentBias,
                           static_cast<std::uint64_t>(normalised >> 64),
                           static_cast<std::uint64_t>(normalised));
}

// Every product the short way does not take: finite operands by the general path, zeros,
// infinities and NaNs by their rows. Out of line, so that the short way stays small where it is
// inlined; and cold (no product of the program comes here), so that the compiler lays the short
// way out as the fall-through. Without it GCC 12 puts the call in line after the operands'
// test and the short way out of line, two taken jumps and two loads more for every product:
// 4-6% on a product, 4-7% on a product stored to a Single.
[[gnu::noinline, gnu::cold]] inline Extended multiplyGenerally(Extended left, Extended right) {
  const Unpacked a = unpack(left), b = unpack(right);
  if (a.kind == Class::Finite && b.kind == Class::Finite) [[likely]]
    return multiplyFinite(a, b);
  if (a.kind > Class::Finite || b.kind > Class::Finite) invalidOrOverflow();
  return makeZero(a.negative != b.negative);
}
}  // namespace detail

VELTRA_SOFT_INLINE Extended operator*(Extended left, Extended right) {
  using namespace detail;
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  if (!arePlainProductOperands(fieldLeft, fieldRight, left.significandBits, right.significandBits))
      [[unlikely]]
    return multiplyGenerally(left, right);
  const u128 product = multiplyWide(left.significandBits, right.significandBits);  // [2^126, 2^128)
  const int shift = (product & TopBit) != 0 ? 0 : 1;
  const u128 normalised = doubledIf(product, shift != 0);
  const unsigned field = fieldLeft + fieldRight - ExponentBias + 1 - static_cast<unsigned>(shift);
  return roundPackExtended<FieldRange::KnownNormal>(signOfProduct(left, right), std::int64_t{field},
                                                    static_cast<std::uint64_t>(normalised >> 64),
                                                    static_cast<std::uint64_t>(normalised));
}

}  // namespace veltra::numeric::soft
