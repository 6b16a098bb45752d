// Inside the software engine: addition and subtraction. Two normal operands of moderate
// exponents less than 64 apart (the program's sums) are added in two words; other finite
// operands take the general path; zeros, infinities and NaNs are handled out of line
// (numeric_soft.cpp). Each path ends in the one round-and-pack step.
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft {
namespace detail {

inline Extended addFinite(const Unpacked& x, const Unpacked& y) {
  // The operand with the larger exponent first. Signs and magnitudes are the program's data, so
  // the choices below are selects and masks, not branches a predictor would have to guess.
  const bool xFirst = x.exponent >= y.exponent;
  const std::int64_t exponent = xFirst ? x.exponent : y.exponent;
  const std::int64_t apart =
      xFirst ? std::int64_t{x.exponent} - y.exponent : std::int64_t{y.exponent} - x.exponent;
  const bool negative = xFirst ? x.negative : y.negative;
  const bool subtract = x.negative != y.negative;
  // Both significands at bit 126, the second shifted to align: the sum fits in 128 bits. A
  // shift of up to 63 bits drops only zeros; a longer one ORs what it drops into the sticky bit.
  const u128 first = u128{xFirst ? x.significand : y.significand} << 63;
  const std::uint64_t secondSignificand = xFirst ? y.significand : x.significand;
  const u128 second = apart < 64 ? shiftLeftWide(secondSignificand, static_cast<int>(63 - apart))
                                 : shiftRightJam(u128{secondSignificand} << 63, apart);
  const u128 subtractMask = u128{0} - (subtract ? 1 : 0);
  u128 sum = first + ((second ^ subtractMask) + (subtractMask & 1));  // first -+ second
  // Only operands of equal exponent can give a negative difference: then the sign flips.
  const bool flipped = subtract && (sum >> 127) != 0;
  const u128 flipMask = u128{0} - (flipped ? 1 : 0);
  sum = (sum ^ flipMask) + (flipMask & 1);
  if (sum == 0) return makeZero(false);  // x - x is +0 when rounding to nearest
  return roundExtended(negative != flipped, exponent - 126, sum);
}

// Zeros, infinities and NaNs among the operands of an addition. (The out-of-line cases take the
// packed operands, so that the unpacked ones of the inline path stay in registers.)
Extended addSpecial(Extended left, Extended right);

// Two normal operands whose exponent fields lie in [FirstPlainField, LastPlainField] and differ
// by less than 64: no result of theirs can leave the normal range (a carry adds at most 2 to the
// larger field, a cancellation takes at most 64 from it), so the sum is formed and rounded in
// two words without the general path's checks.
inline constexpr unsigned FirstPlainField = 65, LastPlainField = 0x7FFC;

VELTRA_SOFT_INLINE bool isPlainAddOperand(unsigned field, std::uint64_t sig) {
  return field - FirstPlainField <= LastPlainField - FirstPlainField && (sig & IntegerBit) != 0;
}

// The two operands of a sum, the one of the larger field (A; the left one on a tie) first.
struct AddendsByField {
  unsigned field, apart;  // A's exponent field; how far B's lies below it
  std::uint64_t a, b;     // the significands
  std::uint16_t sign;     // A's sign bit
};
VELTRA_SOFT_INLINE AddendsByField byField(Extended left, Extended right) {
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  const bool leftFirst = fieldLeft >= fieldRight;
  return {leftFirst ? fieldLeft : fieldRight,
          leftFirst ? fieldLeft - fieldRight : fieldRight - fieldLeft,
          leftFirst ? left.significandBits : right.significandBits,
          leftFirst ? right.significandBits : left.significandBits,
          static_cast<std::uint16_t>((leftFirst ? left.signExponentBits : right.signExponentBits) &
                                     SignBit)};
}

// The plain sum (isPlainAddOperand, fields apart by less than 64). The larger-field operand is
// A, the other B, both at A's scale: B's significand splits into the part above A's last place
// (bHigh) and the part below it (bLow, left-aligned).
VELTRA_SOFT_INLINE Extended addPlain(Extended left, Extended right) {
  const auto [field, apart, a, b, sign] = byField(left, right);
  const std::uint64_t bHigh = b >> apart;
  const std::uint64_t bLow = (b << (63 - apart)) << 1;
  if (((left.signExponentBits ^ right.signExponentBits) & SignBit) == 0) {
    // A carry out of the word moves the sum one place down: its last bit goes to the tail, and
    // what B had below A's last place becomes sticky.
    std::uint64_t sum;
    const bool carry = __builtin_add_overflow(a, bHigh, &sum);
    const std::uint64_t sig = carry ? IntegerBit | (sum >> 1) : sum;
    const std::uint64_t tail = carry ? (sum << 63) | (bLow != 0 ? 1 : 0) : bLow;
    return roundPackExtended<FieldRange::KnownNormal>(sign, field + (carry ? 1 : 0), sig, tail);
  }
  // The difference a * 2^64 - (bHigh * 2^64 + bLow), exact in 128 bits; only equal fields can
  // make it negative, and then B - A is exact in one word.
  u128 difference = (u128{a} << 64) - ((u128{bHigh} << 64) | bLow);
  std::uint16_t resultSign = sign;
  if (apart == 0 && b >= a) [[unlikely]] {
    if (a == b) return makeZero(false);  // x - x is +0 when rounding to nearest
    difference = u128{b - a} << 64;
    resultSign ^= SignBit;
  }
  const int shift = leadingZeros(difference);  // at most 64
  difference = shiftLeftWide(difference, shift);
  return roundPackExtended<FieldRange::KnownNormal>(resultSign, std::int64_t{field} - shift,
                                                    static_cast<std::uint64_t>(difference >> 64),
                                                    static_cast<std::uint64_t>(difference));
}

// Every sum the short way does not take: finite operands by the general path, zeros,
// infinities and NaNs by their rows. Out of line, so that the short way stays small where it is
// inlined.
[[gnu::noinline]] inline Extended addGenerally(Extended left, Extended right) {
  const Unpacked a = unpack(left), b = unpack(right);
  if (a.kind == Class::Finite && b.kind == Class::Finite) [[likely]]
    return addFinite(a, b);
  return addSpecial(left, right);
}

VELTRA_SOFT_INLINE Extended add(Extended left, Extended right) {
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  const unsigned apart = fieldLeft >= fieldRight ? fieldLeft - fieldRight : fieldRight - fieldLeft;
  if (isPlainAddOperand(fieldLeft, left.significandBits) &&
      isPlainAddOperand(fieldRight, right.significandBits) && apart < 64) [[likely]]
    return addPlain(left, right);
  return addGenerally(left, right);
}

}  // namespace detail

VELTRA_SOFT_INLINE Extended operator+(Extended a, Extended b) {
  return detail::add(a, b);
}
VELTRA_SOFT_INLINE Extended operator-(Extended a, Extended b) {
  return detail::add(a, detail::negated(b));
}

// The sum of two finite Singles widened (numeric_finite.h): each significand has at most 24
// bits, at the top of its word. Fields less than 40 apart (and no zero) give an exact sum or
// difference in one word, which needs no rounding and no check; the other pairs take the checked
// addition, whose result is the same.
VELTRA_SOFT_INLINE Extended addWithoutCheck(Extended left, Extended right) {
  using namespace detail;
  const auto [field, apart, a, b, signOfA] = byField(left, right);
  // A zero, a smaller operand with bits below A's, or (never from a Single the program holds)
  // an infinity or a NaN, which the checked addition refuses.
  if (apart >= 40 || a == 0 || field == ExponentField) [[unlikely]]
    return add(left, right);
  // Both at half A's scale: A's bits and all of B's stay in the word, and so does the sum.
  const std::uint64_t x = a >> 1;
  const std::uint64_t y = b >> (apart + 1);
  std::uint16_t sign = signOfA;
  std::uint64_t magnitude;
  if (((left.signExponentBits ^ right.signExponentBits) & SignBit) == 0) {
    magnitude = x + y;
  } else {
    if (x == y) return makeZero(false);  // x - x is +0 when rounding to nearest
    const bool flipped = y > x;          // only for equal fields
    magnitude = flipped ? y - x : x - y;
    sign = static_cast<std::uint16_t>(sign ^ (flipped ? SignBit : 0));
  }
  const int shift = std::countl_zero(magnitude);
  return Extended::fromBits(
      static_cast<std::uint16_t>(sign | (field + 1 - static_cast<unsigned>(shift))),
      magnitude << shift);
}
VELTRA_SOFT_INLINE Extended subtractWithoutCheck(Extended left, Extended right) {
  return addWithoutCheck(left, detail::negated(right));
}

}  // namespace veltra::numeric::soft
