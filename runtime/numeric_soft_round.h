// Inside the software engine: the one rounding step. Every rounding of the engine, a result to
// the 64-bit significand, a value to a Single, a value to an integer, takes the nearest value
// and, exactly halfway, the one with the even last bit; roundingIncrement is that rule, written
// once. Every rounded Extended result, of a short way or of a general path, is packed by
// roundPackExtended; results that are exact (a load, the sum or product of two Singles, a
// scaling that stays normal) are packed as they are.
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_format.h"

namespace veltra::numeric::soft::detail {

// The rounding rule: 1 where `kept` (the bits kept; only its last bit matters) rounds up, else
// 0. `tail` holds the bits below the kept ones, left-aligned: bit 63 is half a unit of `kept`,
// and any bit below it (a sticky bit, or the exact bits) puts the value above half a unit.
// Selects, not branches: the bits are the program's data.
VELTRA_SOFT_INLINE constexpr std::uint64_t roundingIncrement(std::uint64_t kept,
                                                             std::uint64_t tail) {
  return (tail >> 63) & (((tail << 1) != 0 ? 1 : 0) | (kept & 1));
}

// A significand of `bits` bits (1 to 64, right-aligned in `kept`) rounded by its tail. True
// where the rounding carried out of the significand: `kept` is then the next power of two's
// significand (its top bit alone), one binade up.
VELTRA_SOFT_INLINE constexpr bool roundSignificand(std::uint64_t& kept, std::uint64_t tail,
                                                   int bits) {
  const std::uint64_t up = roundingIncrement(kept, tail);
  bool carried;
  if (bits == 64) {
    carried = __builtin_add_overflow(kept, up, &kept);
  } else {
    kept += up;
    carried = (kept >> bits) != 0;
  }
  if (carried) [[unlikely]]
    kept = std::uint64_t{1} << (bits - 1);
  return carried;
}

// The integer nearest to a magnitude sig * 2^(wholeBits - 64), 0 <= wholeBits <= 63 (the bits
// of sig above its binary point), ties to even: the rounded magnitude, the fraction below the
// point (left-aligned) and whether it rounded up (FRNDINT, and every conversion to an integer).
struct NearestInteger {
  std::uint64_t magnitude;
  std::uint64_t fraction;
  bool up;
};
VELTRA_SOFT_INLINE constexpr NearestInteger nearestInteger(std::uint64_t sig, unsigned wholeBits) {
  const std::uint64_t whole = (sig >> 1) >> (63 - wholeBits);
  const std::uint64_t fraction = sig << wholeBits;
  const std::uint64_t up = roundingIncrement(whole, fraction);
  return {whole + up, fraction, up != 0};
}

// The same for a finite or zero value, |x| < 2^62, with its sign.
VELTRA_SOFT_INLINE std::int64_t nearestIntegerOf(const Unpacked& x) {
  if (x.kind == Class::Zero || x.exponent < -1) return 0;  // below 1/2, denormals too
  const auto n = static_cast<std::int64_t>(
      nearestInteger(x.significand, static_cast<unsigned>(x.exponent + 1)).magnitude);
  return x.negative ? -n : n;
}

// A target format of the general rounding step.
struct Precision {
  int bits;                  // significand bits kept, the integer bit included (at most 64)
  std::int32_t minExponent;  // smallest normal exponent: below it the result is a denormal
  std::int32_t maxExponent;  // largest finite exponent: above it the result overflows
};
inline constexpr Precision ExtendedPrecision{64, MinNormalExponent, ExponentBias};
inline constexpr Precision SinglePrecision{24, -126, 127};
// The Extended significand and denormals, but no overflow: the intermediate of FYL2X, whose
// size the power function judges itself.
inline constexpr Precision UnboundedExtended{64, MinNormalExponent, 1 << 30};

// A rounded finite result: significand * 2^(exponent - 63), the significand left-aligned at bit
// 63. Bit 63 is clear for a denormal or a zero, whose exponent is then the format's minExponent.
struct Rounded {
  bool negative;
  std::int32_t exponent;
  std::uint64_t significand;
};

// The general rounding step: the exact value sig * 2^(exponent - 127), sig normalised (bit 127
// set; any nonzero bits of the exact value below bit 0 ORed into bit 0), rounded to the
// precision's significand. Below the normal range the rounding position stays at the smallest
// denormal's unit (gradual underflow, silent), so a denormal is rounded once, from the exact
// value. A rounded exponent above the range is an overflow, error 6.
inline Rounded roundToPrecision(bool negative, std::int64_t exponent, u128 sig, Precision p) {
  if (exponent < p.minExponent) [[unlikely]] {
    sig = shiftRightJam(sig, p.minExponent - exponent);  // at least two bits stay below the cut
    exponent = p.minExponent;
  }
  const auto high = static_cast<std::uint64_t>(sig >> 64);
  const auto low = static_cast<std::uint64_t>(sig);
  const int cut = 64 - p.bits;  // bits of the high word below the kept ones
  std::uint64_t kept = cut == 0 ? high : high >> cut;
  const std::uint64_t tail = cut == 0 ? low : (high << (64 - cut)) | (low != 0 ? 1 : 0);
  if (roundSignificand(kept, tail, p.bits)) ++exponent;
  if (exponent > p.maxExponent) [[unlikely]]
    raiseError(Overflow);
  return {negative, static_cast<std::int32_t>(exponent), kept << cut};
}

VELTRA_SOFT_INLINE Extended packExtended(Rounded r) {
  const std::uint16_t field =
      (r.significand & IntegerBit) != 0 ? static_cast<std::uint16_t>(r.exponent + ExponentBias) : 0;
  return Extended::fromBits(static_cast<std::uint16_t>((r.negative ? SignBit : 0) | field),
                            r.significand);
}

// The general rounding of roundPackExtended's operands, for any field: the way of a result whose
// field lies outside the normal range [1, 0x7FFE], a denormal rounded once from the exact value
// or an overflow.
inline Extended roundPackGenerally(std::uint16_t sign, std::int64_t field, std::uint64_t sig,
                                   std::uint64_t tail) {
  return packExtended(roundToPrecision(sign != 0, field - ExponentBias, (u128{sig} << 64) | tail,
                                       ExtendedPrecision));
}

// Whether the caller of roundPackExtended knows its field to be normal: a short way whose
// operands' fields keep the result's (the rounding's carry included) within [1, 0x7FFE].
enum class FieldRange : bool { Checked, KnownNormal };

// THE round-and-pack step of every Extended result: the exact value
// (sig + tail / 2^64) * 2^(field - ExponentBias - 63) with the sign bit `sign`, sig normalised
// (bit 63 set) and tail the bits below it (any nonzero bits of the exact value below those ORed
// into bit 0), rounded to the 64-bit significand. In the normal range a carry out of the
// significand moves to the next power of two, and the all-ones field it may reach is an
// overflow, error 6; outside it the general step rounds.
template <FieldRange Range = FieldRange::Checked>
VELTRA_SOFT_INLINE Extended roundPackExtended(std::uint16_t sign, std::int64_t field,
                                              std::uint64_t sig, std::uint64_t tail) {
  if (Range == FieldRange::KnownNormal || static_cast<std::uint64_t>(field - 1) < ExponentField - 1)
      [[likely]] {
    if (roundSignificand(sig, tail, 64)) [[unlikely]] {
      ++field;
      if (Range == FieldRange::Checked && field == ExponentField) [[unlikely]]
        raiseError(Overflow);
    }
    return Extended::fromBits(static_cast<std::uint16_t>(sign | field), sig);
  }
  return roundPackGenerally(sign, field, sig, tail);
}

// The exact value v * 2^scale (v != 0, any alignment) rounded to an Extended.
inline Extended roundExtended(bool negative, std::int64_t scale, u128 v) {
  const int shift = leadingZeros(v);
  const u128 normalised = shiftLeftWide(v, shift);
  return roundPackExtended(negative ? SignBit : 0, scale + 127 - shift + ExponentBias,
                           static_cast<std::uint64_t>(normalised >> 64),
                           static_cast<std::uint64_t>(normalised));
}

}  // namespace veltra::numeric::soft::detail
