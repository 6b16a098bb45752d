// Inside the software engine: division. The significands' quotient carries, below its 64 bits,
// where the remainder lies against half a unit; two normal operands of moderate exponents take
// the short way, which cannot leave the normal range, the other finite ones the general path,
// and both end in the one round-and-pack step. Zeros, infinities and NaNs are handled out of
// line (numeric_soft.cpp).
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_multiply.h"
#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft {
namespace detail {

// The 64 quotient bits and the remainder's place against half a unit, from the quotient and
// remainder of the dividend by b.
VELTRA_SOFT_INLINE u128 quotientWithTail(std::uint64_t quotient, std::uint64_t rest,
                                         std::uint64_t b) {
  const u128 twice = u128{rest} << 1;
  const std::uint64_t tail =
      (twice >= b ? IntegerBit : 0) | (rest != 0 && twice != b ? 1 : 0);  // selects, no branches
  return (u128{quotient} << 64) | tail;
}

// divideSignificands by a divisor whose reciprocal v is known: two multiplications in place of
// a hardware divide, for a divisor shared by several quotients.
VELTRA_SOFT_INLINE u128 divideSignificandsByReciprocal(std::uint64_t a, std::uint64_t b,
                                                       std::uint64_t v, int& scaledUp) {
  scaledUp = a < b ? 1 : 0;
  const u128 dividend = wordAtTop(a, scaledUp != 0);
  std::uint64_t rest;
  const std::uint64_t quotient = divideByReciprocal(dividend, b, v, rest);
  return quotientWithTail(quotient, rest, b);
}

// The significand quotient A / B of two normalised significands: the 64 quotient bits in the
// high word (the quotient scaled into [2^63, 2^64) by 2^(63 + scaledUp)) and, in the low word,
// where the remainder lies against half a unit: exactly half is bit 63 alone, above half bits 63
// and 0, below half (nonzero) bit 0 alone. The rounding step needs nothing more. A divisor known
// when compiling (the program's constants) divides by its reciprocal, which folds away.
VELTRA_SOFT_INLINE u128 divideSignificands(std::uint64_t a, std::uint64_t b, int& scaledUp) {
  if (__builtin_constant_p(b))
    return divideSignificandsByReciprocal(a, b, divisorReciprocal(b), scaledUp);
  scaledUp = a < b ? 1 : 0;
  const u128 dividend = wordAtTop(a, scaledUp != 0);
  std::uint64_t rest;
  const std::uint64_t quotient = divide128(dividend, b, rest);
  return quotientWithTail(quotient, rest, b);
}

// The quotient of two finite nonzero values from their significands' quotient, rounded.
VELTRA_SOFT_INLINE Extended divideFinite(const Unpacked& a, const Unpacked& b, u128 quotient,
                                         int scaledUp) {
  return roundPackExtended(a.negative != b.negative ? SignBit : 0,
                           std::int64_t{a.exponent} - b.exponent - scaledUp + ExponentBias,
                           static_cast<std::uint64_t>(quotient >> 64),
                           static_cast<std::uint64_t>(quotient));
}

// The general path: the quotient of two finite nonzero values, rounded.
VELTRA_SOFT_INLINE Extended divideFinite(const Unpacked& a, const Unpacked& b) {
  int scaledUp;
  const u128 quotient = divideSignificands(a.significand, b.significand, scaledUp);  // normalised
  return divideFinite(a, b, quotient, scaledUp);
}

// Zeros, infinities and NaNs among the operands of a division.
Extended divideSpecial(Extended left, Extended right);

}  // namespace detail

VELTRA_SOFT_INLINE Extended operator/(Extended left, Extended right) {
  using namespace detail;
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  // Two normal operands of moderate exponents: the quotient stays in the normal range.
  if (isPlainProductOperand(fieldLeft, left.significandBits) &&
      isPlainProductOperand(fieldRight, right.significandBits)) [[likely]] {
    int scaledUp;
    const u128 quotient = divideSignificands(left.significandBits, right.significandBits, scaledUp);
    const unsigned field = fieldLeft - fieldRight + ExponentBias - static_cast<unsigned>(scaledUp);
    return roundPackExtended<FieldRange::KnownNormal>(
        signOfProduct(left, right), std::int64_t{field}, static_cast<std::uint64_t>(quotient >> 64),
        static_cast<std::uint64_t>(quotient));
  }
  const Unpacked a = unpack(left), b = unpack(right);
  if (a.kind == Class::Finite && b.kind == Class::Finite) [[likely]]
    return divideFinite(a, b);
  return divideSpecial(left, right);
}

}  // namespace veltra::numeric::soft
