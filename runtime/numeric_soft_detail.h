// Inside the software engine: the unpacked form of an Extended, the one rounding step shared by
// every operation, the inline operations, and the 128-bit fixed-point helpers of the elementary
// functions. Integer arithmetic only, so every host gives the same bits.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "runtime/numeric_soft.h"

namespace veltra::numeric::soft {
namespace detail {

using u128 = unsigned __int128;

inline constexpr int ExponentBias = 16383;
inline constexpr std::uint16_t SignBit = 0x8000;
inline constexpr std::uint16_t ExponentField = 0x7FFF;
inline constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
inline constexpr u128 TopBit = u128{1} << 127;
inline constexpr std::int32_t MinNormalExponent = 1 - ExponentBias;

// The operations of every expression are small; inlined into the element step, their
// constant operands fold away.
#define VELTRA_SOFT_INLINE inline __attribute__((always_inline))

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

inline Extended negated(Extended x) {
  return Extended::fromBits(static_cast<std::uint16_t>(x.signExponentBits ^ SignBit),
                            x.significandBits);
}

// Leading zero bits of v (128 for 0).
constexpr int leadingZeros(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(v));
}

// --- Wide multiplication and division ------------------------------------------------------
// WebAssembly has neither a 64 x 64 -> 128-bit multiply nor a 128 / 64-bit divide: the compiler
// makes each unsigned __int128 product or quotient there a library call. There they are put
// together from 32-bit halves in 64-bit arithmetic; elsewhere they are the one instruction. The
// same bits either way.
#if defined(__wasm__)
#define VELTRA_SOFT_HALVES 1
#endif

// a * b from four 32 x 32 -> 64-bit products.
constexpr u128 multiplyWideInHalves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);  // < 2^34
  const std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return (u128{high} << 64) | ((middle << 32) | (p00 & 0xFFFFFFFF));
}

// The full 128-bit product of two words.
VELTRA_SOFT_INLINE constexpr u128 multiplyWide(std::uint64_t a, std::uint64_t b) {
#ifdef VELTRA_SOFT_HALVES
  return multiplyWideInHalves(a, b);
#else
  return u128{a} * b;
#endif
}

// v << n for 0 <= n < 128 in two word shifts (a variable 128-bit shift is a library call on
// WebAssembly too).
constexpr u128 shiftLeftInHalves(u128 v, int n) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  if (n >= 64) return u128{low << (n - 64)} << 64;
  if (n == 0) return v;
  return (u128{(high << n) | (low >> (64 - n))} << 64) | (low << n);
}
VELTRA_SOFT_INLINE constexpr u128 shiftLeftWide(u128 v, int n) {
#ifdef VELTRA_SOFT_HALVES
  return shiftLeftInHalves(v, n);
#else
  return v << n;
#endif
}

// v >> n for 0 <= n < 128 in two word shifts.
constexpr u128 shiftRightInHalves(u128 v, int n) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  if (n >= 64) return high >> (n - 64);
  if (n == 0) return v;
  return (u128{high >> n} << 64) | ((low >> n) | (high << (64 - n)));
}
VELTRA_SOFT_INLINE constexpr u128 shiftRightWide(u128 v, int n) {
#ifdef VELTRA_SOFT_HALVES
  return shiftRightInHalves(v, n);
#else
  return v >> n;
#endif
}

// v shifted right by `drop` bits, every bit shifted out ORed into bit 0 (the sticky bit).
constexpr u128 shiftRightJam(u128 v, std::int64_t drop) {
  if (drop <= 0) return v;
  if (drop >= 128) return v != 0 ? 1 : 0;
  const int n = static_cast<int>(drop);
  return shiftRightWide(v, n) | (shiftLeftWide(v, 128 - n) != 0 ? 1 : 0);
}

// u128{w} << 64 when `full`, else u128{w} << 63, and v << 1 when `doubled`, else v: in word
// operations, as the compiler would merge the select of two constant shifts into one variable
// shift (a library call on WebAssembly).
VELTRA_SOFT_INLINE constexpr u128 wordAtTop(std::uint64_t w, bool full) {
  const std::uint64_t high = full ? w : w >> 1, low = full ? 0 : w << 63;
  return (u128{high} << 64) | low;
}
VELTRA_SOFT_INLINE constexpr u128 doubledIf(u128 v, bool doubled) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  const std::uint64_t newHigh = doubled ? (high << 1) | (low >> 63) : high;
  return (u128{newHigh} << 64) | (doubled ? low << 1 : low);
}

// v * w modulo 2^128, from the two words of v.
VELTRA_SOFT_INLINE constexpr u128 multiplyByWord(u128 v, std::uint64_t w) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  return multiplyWide(low, w) + (u128{high * w} << 64);
}

// floor(n / d) and its remainder for n >> 64 < d, by two 64 / 32-bit steps of long division in
// 32-bit digits (d normalised first, the quotient digit estimated from the top digits and
// corrected at most twice).
constexpr std::uint64_t divideWideInHalves(u128 n, std::uint64_t d, std::uint64_t& remainder) {
  constexpr std::uint64_t Digit = std::uint64_t{1} << 32;
  const int s = std::countl_zero(d);
  d <<= s;
  const u128 shifted = shiftLeftInHalves(n, s);  // n >> 64 < d: no bit is lost
  const auto high = static_cast<std::uint64_t>(shifted >> 64);
  const auto low = static_cast<std::uint64_t>(shifted);
  const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
  const std::uint64_t n1 = low >> 32, n0 = low & 0xFFFFFFFF;
  // One digit of the quotient of (top * 2^32 + next) by d, top < d.
  const auto digit = [&](std::uint64_t top, std::uint64_t next, std::uint64_t& rest) {
    std::uint64_t q = top / d1, r = top - q * d1;
    while (q >= Digit || q * d0 > ((r << 32) | next)) {
      --q;
      r += d1;
      if (r >= Digit) break;
    }
    rest = ((top << 32) | next) - q * d;  // wraps to the true rest, which is below d
    return q;
  };
  std::uint64_t rest1, rest0;
  const std::uint64_t q1 = digit(high, n1, rest1);
  const std::uint64_t q0 = digit(rest1, n0, rest0);
  remainder = rest0 >> s;
  return (q1 << 32) | q0;
}

// --- The rounding step ---------------------------------------------------------------------

// A target format of the rounding step.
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

// THE rounding step of the engine: the exact value sig * 2^(exponent - 127), sig normalised
// (bit 127 set; any nonzero bits of the exact value below bit 0 ORed into bit 0), rounded to
// the precision's significand, to nearest with ties to even. Below the normal range the
// rounding position stays at the smallest denormal's unit (gradual underflow, silent), so a
// denormal is rounded once, from the exact value. A rounded exponent above the range is an
// overflow, error 6.
inline Rounded roundToPrecision(bool negative, std::int64_t exponent, u128 sig, Precision p) {
  if (exponent < p.minExponent) [[unlikely]] {
    sig = shiftRightJam(sig, p.minExponent - exponent);  // at least two bits stay below the cut
    exponent = p.minExponent;
  }
  const auto high = static_cast<std::uint64_t>(sig >> 64);
  const auto low = static_cast<std::uint64_t>(sig);
  const int cut = 64 - p.bits;  // bits of the high word below the kept ones
  std::uint64_t kept, roundBit, below;
  if (cut == 0) {
    kept = high;
    roundBit = low >> 63;
    below = low << 1;
  } else {
    kept = high >> cut;
    roundBit = (high >> (cut - 1)) & 1;
    below = (high << (65 - cut)) | low;
  }
  const std::uint64_t up = roundBit & ((below != 0 ? 1 : 0) | (kept & 1));
  kept += up;
  const bool carried = p.bits == 64 ? (up != 0 && kept == 0) : (kept >> p.bits) != 0;
  if (carried) {  // rounded up to the next power of two
    kept = std::uint64_t{1} << (p.bits - 1);
    ++exponent;
  }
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

// The exact value v * 2^scale (v != 0, any alignment) rounded to an Extended.
inline Extended roundExtended(bool negative, std::int64_t scale, u128 v,
                              Precision p = ExtendedPrecision) {
  const int shift = leadingZeros(v);
  return packExtended(roundToPrecision(negative, scale + 127 - shift, shiftLeftWide(v, shift), p));
}

// The integer nearest to x (finite or zero, |x| < 2^62), ties to even (FRNDINT).
VELTRA_SOFT_INLINE std::int64_t nearestInteger(const Unpacked& x) {
  if (x.kind == Class::Zero || x.exponent < -1) return 0;
  std::uint64_t magnitude;
  if (x.exponent == -1) {
    magnitude = x.significand > IntegerBit ? 1 : 0;  // 1/2 itself goes to the even 0
  } else {
    const int fractionBits = 63 - x.exponent;
    const std::uint64_t whole = x.significand >> fractionBits;
    const std::uint64_t fraction = x.significand << (64 - fractionBits);  // left-aligned
    magnitude =
        whole + ((fraction > IntegerBit || (fraction == IntegerBit && (whole & 1) != 0)) ? 1 : 0);
  }
  const auto n = static_cast<std::int64_t>(magnitude);
  return x.negative ? -n : n;
}

// --- Arithmetic ---------------------------------------------------------------------------------

// The result of an arithmetic operation on an infinity or a NaN, other than a finite value
// divided by an infinity, is an infinity or a NaN: error 6, as for the hardware engine.
[[noreturn]] inline void invalidOrOverflow() {
  raiseError(Overflow);
}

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
    std::uint64_t sum;
    const bool carry = __builtin_add_overflow(a, bHigh, &sum);
    std::uint64_t sig = carry ? IntegerBit | (sum >> 1) : sum;
    const std::uint64_t roundBit = carry ? sum & 1 : bLow >> 63;
    const std::uint64_t sticky = (carry ? bLow : bLow << 1) != 0 ? 1 : 0;
    unsigned resultField = field + (carry ? 1 : 0);
    sig += roundBit & (sticky | (sig & 1));
    if (sig == 0) [[unlikely]] {  // rounded up to the next power of two
      sig = IntegerBit;
      ++resultField;
    }
    return Extended::fromBits(static_cast<std::uint16_t>(sign | resultField), sig);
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
  auto sig = static_cast<std::uint64_t>(difference >> 64);
  const auto low = static_cast<std::uint64_t>(difference);
  unsigned resultField = field - static_cast<unsigned>(shift);
  sig += (low >> 63) & (((low << 1) != 0 ? 1 : 0) | (sig & 1));
  if (sig == 0) [[unlikely]] {
    sig = IntegerBit;
    ++resultField;
  }
  return Extended::fromBits(static_cast<std::uint16_t>(resultSign | resultField), sig);
}

VELTRA_SOFT_INLINE Extended add(Extended left, Extended right) {
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  const unsigned apart = fieldLeft >= fieldRight ? fieldLeft - fieldRight : fieldRight - fieldLeft;
  if (isPlainAddOperand(fieldLeft, left.significandBits) &&
      isPlainAddOperand(fieldRight, right.significandBits) && apart < 64) [[likely]]
    return addPlain(left, right);
  const Unpacked a = unpack(left), b = unpack(right);
  if (a.kind == Class::Finite && b.kind == Class::Finite) [[likely]]
    return addFinite(a, b);
  return addSpecial(left, right);
}

// --- 128-bit fixed point for the elementary functions ---------------------------------------
// A format Qi.f holds value * 2^f in a u128 (i integer bits, i + f = 128).

// floor(a * b / 2^128).
constexpr u128 mulHigh(u128 a, u128 b) {
  const auto a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const auto b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  const u128 p00 = multiplyWide(a0, b0), p01 = multiplyWide(a0, b1), p10 = multiplyWide(a1, b0),
             p11 = multiplyWide(a1, b1);
  const u128 middle =
      (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  return p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// floor(a * b / 2^64): the top 128 bits of a 64 x 128-bit product.
constexpr u128 mulHigh64(std::uint64_t a, u128 b) {
  const u128 low = multiplyWide(a, static_cast<std::uint64_t>(b));
  const u128 high = multiplyWide(a, static_cast<std::uint64_t>(b >> 64));
  return high + (low >> 64);
}

// floor(a * b / 2^64) of two 64-bit words.
constexpr std::uint64_t mulHighWord(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>(multiplyWide(a, b) >> 64);
}

// mulHigh(t * 2^k, b) for a word t and 0 <= k <= 64, in two word products: a factor with at most
// 64 significant bits, from bit k up (a significand placed in a fixed-point format). The floor
// of floor(t * b / 2^64) / 2^(64 - k) is the floor of t * b / 2^(128 - k): the same bits.
VELTRA_SOFT_INLINE constexpr u128 mulHighShifted(std::uint64_t t, int k, u128 b) {
  return shiftRightWide(mulHigh64(t, b), 64 - k);
}

// floor(n / d) and its remainder, for n / d < 2^64 (n >> 64 < d): one hardware divide where
// there is one for this shape.
inline std::uint64_t divide128(u128 n, std::uint64_t d, std::uint64_t& remainder) {
#if defined(__x86_64__)
  std::uint64_t quotient, rest;
  __asm__("divq %4"
          : "=a"(quotient), "=d"(rest)
          : "a"(static_cast<std::uint64_t>(n)), "d"(static_cast<std::uint64_t>(n >> 64)), "rm"(d)
          : "cc");
  remainder = rest;
  return quotient;
#elif defined(VELTRA_SOFT_HALVES)
  return divideWideInHalves(n, d, remainder);
#else
  remainder = static_cast<std::uint64_t>(n % d);
  return static_cast<std::uint64_t>(n / d);
#endif
}

// floor(n / d) and its remainder for n >> 64 < d, d normalised (bit 63 set), from the reciprocal
// v = floor((2^128 - 1) / d) - 2^64 by two multiplications (the 2-by-1 division of Moller and
// Granlund, "Improved division by invariant integers").
inline std::uint64_t divideByReciprocal(u128 n, std::uint64_t d, std::uint64_t v,
                                        std::uint64_t& remainder) {
  const u128 q = multiplyWide(v, static_cast<std::uint64_t>(n >> 64)) + n;
  std::uint64_t quotient = static_cast<std::uint64_t>(q >> 64) + 1;
  std::uint64_t rest = static_cast<std::uint64_t>(n) - quotient * d;
  const std::uint64_t over = std::uint64_t{0} - (rest > static_cast<std::uint64_t>(q) ? 1 : 0);
  quotient += over;  // one less where the first guess was one too many (a mask: unpredictable)
  rest += over & d;
  if (rest >= d) [[unlikely]] {
    ++quotient;
    rest -= d;
  }
  remainder = rest;
  return quotient;
}

// The reciprocal of a normalised divisor d, for divideByReciprocal.
constexpr std::uint64_t reciprocalOf(std::uint64_t d) {
  return static_cast<std::uint64_t>(((u128{~d} << 64) | ~std::uint64_t{0}) / d);
}

// 2^19 / i less a little, for i = 256..511: the 11-bit first guess of reciprocalByProducts.
struct ReciprocalSeeds {
  std::uint16_t value[256] = {};
  constexpr ReciprocalSeeds() {
    for (unsigned i = 0; i < 256; ++i)
      value[i] = static_cast<std::uint16_t>(((1u << 19) - 3u * (1u << 8)) / (i + 256));
  }
};
inline constexpr ReciprocalSeeds reciprocalSeeds{};

// reciprocalOf(d) without a divide (a 128 / 64-bit divide is slow, and a library of 64-bit
// divides on WebAssembly): an estimate from the top nine bits refined by Newton steps in word
// products (Moller and Granlund's reciprocal of a word), then made exact: v is the largest
// value with (2^64 + v) d <= 2^128 - 1, so the steps below settle it whatever the estimate. Also
// the rest 2^128 - 1 - (2^64 + v) d, in [0, d).
VELTRA_SOFT_INLINE std::uint64_t reciprocalWithRest(std::uint64_t d, std::uint64_t& rest) {
  const std::uint64_t d40 = (d >> 24) + 1;
  const std::uint64_t v0 = reciprocalSeeds.value[(d >> 55) - 256];
  const std::uint64_t v1 = (v0 << 11) - ((v0 * v0 * d40) >> 40) - 1;
  const std::uint64_t v2 = (v1 << 13) + ((v1 * ((std::uint64_t{1} << 60) - v1 * d40)) >> 47);
  const std::uint64_t halfUp = (d >> 1) + (d & 1);  // ceil(d / 2)
  const std::uint64_t e = ((v2 >> 1) & (std::uint64_t{0} - (d & 1))) - v2 * halfUp;
  std::uint64_t v = (v2 << 31) + (mulHighWord(v2, e) >> 1);
  // (2^64 + v) d = d 2^64 + v d against 2^128 - 1, that is v d against `room`.
  const u128 room = (u128{~d} << 64) | ~std::uint64_t{0};
  u128 product = multiplyWide(v, d);
  while (product > room) [[unlikely]] {
      --v;
      product -= d;
    }
  // The estimate is the reciprocal or one short of it, either way at random: a mask first.
  const std::uint64_t shortMask = std::uint64_t{0} - (room - product >= d ? 1 : 0);
  v += shortMask & 1;
  product += shortMask & d;
  while (room - product >= d) [[unlikely]] {
      ++v;
      product += d;
    }
  rest = static_cast<std::uint64_t>(room - product);
  return v;
}
VELTRA_SOFT_INLINE std::uint64_t reciprocalByProducts(std::uint64_t d) {
  std::uint64_t rest;
  return reciprocalWithRest(d, rest);
}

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
    return divideSignificandsByReciprocal(a, b, reciprocalOf(b), scaledUp);
  scaledUp = a < b ? 1 : 0;
  const u128 dividend = wordAtTop(a, scaledUp != 0);
  std::uint64_t rest;
  const std::uint64_t quotient = divide128(dividend, b, rest);
  return quotientWithTail(quotient, rest, b);
}

// The quotient of two finite nonzero values from their significands' quotient, rounded.
VELTRA_SOFT_INLINE Extended divideFinite(const Unpacked& a, const Unpacked& b, u128 quotient,
                                         int scaledUp) {
  return packExtended(roundToPrecision(a.negative != b.negative,
                                       std::int64_t{a.exponent} - b.exponent - scaledUp, quotient,
                                       ExtendedPrecision));
}

// Zeros, infinities and NaNs among the operands of a division.
Extended divideSpecial(Extended left, Extended right);

// floor(num * 2^fractionBits / den) by long division, for a result below 2^128 (table building).
constexpr u128 divideFixed(u128 num, u128 den, int fractionBits) {
  u128 quotient = num / den, rest = num % den;
  for (int i = 0; i < fractionBits; ++i) {
    const bool carry = (rest >> 127) != 0;
    rest <<= 1;
    quotient <<= 1;
    if (carry || rest >= den) {
      rest -= den;
      quotient |= 1;
    }
  }
  return quotient;
}

// --- The x87 primitives of the elementary functions, emulated --------------------------------

// FPREM by the 64-bit pi/4 for 0 < a <= 2^31: the low three bits of the quotient and the exact
// reduced angle (the remainder r for an even quotient, pi/4 - r for an odd one).
struct ReducedAngle {
  unsigned octant;  // the quotient modulo 8
  Unpacked angle;   // 0 <= angle <= pi/4 (the 64-bit pi/4), exact
};
ReducedAngle reduceByQuarterPi(const Unpacked& a);

// FPTAN's tangent of 0 <= r <= pi/4 (64-bit pi/4), rounded to 64 bits.
Extended tangent(const Unpacked& r);

// log2 b of a finite b > 0 as FYL2X forms it before the product: normalised * 2^(exponent - 127)
// with bit 127 of normalised set, or normalised = 0 for log2 1 = 0. Within 2^-111 of the exact
// logarithm: its fixed point holds 112 or more bits below the point, and the series and tables
// summed there are each within a few units of 2^-127.
struct Logarithm {
  bool negative;
  std::int64_t exponent;
  u128 normalised;
};
Logarithm binaryLogarithm(const Unpacked& b);

// FYL2X: e * log2(b) for finite nonzero e and finite b > 0, rounded once to the 64-bit
// significand, with no bound on the exponent: the power function judges the size itself.
Rounded multiplyByLog2(const Unpacked& e, const Unpacked& b);
// The same from the logarithm already formed.
Rounded multiplyLogarithm(const Unpacked& e, const Logarithm& log);

// F2XM1: 2^f - 1 for 0 < f <= 1/2, rounded to 64 bits.
Extended twoToPowerMinusOne(const Unpacked& f);

// y = n + f: n the integer nearest y, ties to even (FRNDINT), and f = y - n, exact as on the
// x87 (|f| <= 1/2; +0 for an integral y).
struct NearestSplit {
  std::int32_t n;
  Unpacked f;
};
NearestSplit splitAtNearestInteger(const Rounded& y);

// 2^y for |y| < 32767.5: n = round(y), f = y - n, p = (2^|f| - 1) + 1, 1/p for f < 0, p 2^n.
Extended powerOfTwo(const Rounded& y);

// F2XM1's 2^|f| - 1 for the square of b (normal, positive), where y = n + f is the rounding of
// `doubled` (2 log2 b, within 2^-90), worked out from b^2 itself in place of the series, with
// what the reciprocal of (2^|f| - 1) + 1 needs for f < 0; nothing where the bits are not sure
// (twoToPowerMinusOne then gives them).
struct SquaresExponential {
  Extended fraction;  // 2^|f| - 1, as F2XM1 rounds it
  u128 power;         // 2^|f| in Q1.127, within 2^-89.9
  u128 inverse;       // 2^-|f| in Q1.127, within 2^-89.9 (for f < 0)
};
std::optional<SquaresExponential> squaresTwoToPowerMinusOne(const Unpacked& b,
                                                            const Logarithm& doubled,
                                                            const Rounded& y,
                                                            const NearestSplit& split);

// x * 2^n exactly (FSCALE): rounded only when the result falls below the normal range; an
// overflow raises error 6.
Extended scaleByPowerOfTwo(Extended x, std::int32_t n);

// Floor square root of n in [2^126, 2^128) and the remainder n - root^2.
std::uint64_t floorSquareRoot(u128 n, u128& remainder);

}  // namespace detail

// --- The inline operations ------------------------------------------------------------------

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
}  // namespace detail

// The fast paths' end: a normal result's 64 significand bits and the 64 below them, rounded to
// nearest with ties to even (a carry out of the significand moves to the next power of two),
// with the sign of a product or quotient of left and right.
VELTRA_SOFT_INLINE Extended packPlainResult(Extended left, Extended right, unsigned field,
                                            std::uint64_t sig, std::uint64_t below) {
  using namespace detail;
  sig += (below >> 63) & (((below << 1) != 0 ? 1 : 0) | (sig & 1));
  if (sig == 0) [[unlikely]] {  // rounded up to the next power of two
    sig = IntegerBit;
    ++field;
  }
  const std::uint16_t sign = (left.signExponentBits ^ right.signExponentBits) & SignBit;
  return Extended::fromBits(static_cast<std::uint16_t>(sign | field), sig);
}

VELTRA_SOFT_INLINE Extended operator*(Extended left, Extended right) {
  using namespace detail;
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  if (isPlainProductOperand(fieldLeft, left.significandBits) &&
      isPlainProductOperand(fieldRight, right.significandBits)) [[likely]] {
    const u128 product =
        multiplyWide(left.significandBits, right.significandBits);  // [2^126, 2^128)
    const int shift = (product & TopBit) != 0 ? 0 : 1;
    const u128 normalised = doubledIf(product, shift != 0);
    auto sig = static_cast<std::uint64_t>(normalised >> 64);
    const auto low = static_cast<std::uint64_t>(normalised);
    unsigned field = fieldLeft + fieldRight - ExponentBias + 1 - static_cast<unsigned>(shift);
    return packPlainResult(left, right, field, sig, low);
  }
  const Unpacked a = unpack(left), b = unpack(right);
  const bool negative = a.negative != b.negative;
  if (a.kind == Class::Finite && b.kind == Class::Finite) [[likely]] {
    const u128 product = multiplyWide(a.significand, b.significand);  // in [2^126, 2^128), exact
    const int shift = (product & TopBit) != 0 ? 0 : 1;
    return packExtended(roundToPrecision(negative,
                                         std::int64_t{a.exponent} + b.exponent + 1 - shift,
                                         doubledIf(product, shift != 0), ExtendedPrecision));
  }
  if (a.kind > Class::Finite || b.kind > Class::Finite) invalidOrOverflow();
  return makeZero(negative);
}

VELTRA_SOFT_INLINE Extended operator/(Extended left, Extended right) {
  using namespace detail;
  const unsigned fieldLeft = left.signExponentBits & ExponentField;
  const unsigned fieldRight = right.signExponentBits & ExponentField;
  // Two normal operands of moderate exponents: the quotient stays in the normal range.
  if (isPlainProductOperand(fieldLeft, left.significandBits) &&
      isPlainProductOperand(fieldRight, right.significandBits)) [[likely]] {
    int scaledUp;
    const u128 quotient = divideSignificands(left.significandBits, right.significandBits, scaledUp);
    auto sig = static_cast<std::uint64_t>(quotient >> 64);
    const auto tail = static_cast<std::uint64_t>(quotient);
    unsigned field = fieldLeft - fieldRight + ExponentBias - static_cast<unsigned>(scaledUp);
    return packPlainResult(left, right, field, sig, tail);
  }
  const Unpacked a = unpack(left), b = unpack(right);
  if (a.kind == Class::Finite && b.kind == Class::Finite) [[likely]] {
    int scaledUp;
    const u128 quotient = divideSignificands(a.significand, b.significand, scaledUp);  // normalised
    return divideFinite(a, b, quotient, scaledUp);
  }
  return divideSpecial(left, right);
}

namespace detail {
// Zeros, negative values, infinities and NaNs as square root operands.
Extended squareRootSpecial(Extended x);
}  // namespace detail

VELTRA_SOFT_INLINE Extended squareRoot(Extended x) {
  using namespace detail;
  const Unpacked u = unpack(x);
  if (u.kind != Class::Finite || u.negative) [[unlikely]]
    return squareRootSpecial(x);
  // value = sig * 2^(e - 63); with n = sig * 2^k (k = 63 or 64, k + e odd) the root is
  // sqrt(n) * 2^((e - 63 - k) / 2), and sqrt(n) lies in [2^63, 2^64).
  const int k = (u.exponent & 1) != 0 ? 64 : 63;
  const u128 radicand = wordAtTop(u.significand, k == 64);
  u128 remainder;
  const std::uint64_t root = floorSquareRoot(radicand, remainder);
  // The exact root exceeds root + 1/2 when the remainder exceeds root (it is never exactly
  // halfway); any nonzero remainder is sticky.
  const u128 wide =
      (u128{root} << 64) | (remainder > root ? IntegerBit : 0) | (remainder != 0 ? 1 : 0);
  // root >= 2^63: wide is normalised, with the value wide * 2^(e - 127).
  return packExtended(
      roundToPrecision(false, (std::int64_t{u.exponent} + 63 - k) / 2, wide, ExtendedPrecision));
}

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
    const std::uint64_t roundBit = (sig >> 39) & 1;
    const std::uint64_t below = sig & ((std::uint64_t{1} << 39) - 1);
    const std::uint64_t up = roundBit & ((below != 0 ? 1 : 0) | (kept & 1));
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

namespace detail {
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
    const std::uint64_t whole = (sig >> 1) >> (63 - shift);
    const std::uint64_t fraction = sig << shift;
    const std::uint64_t up =
        (fraction > IntegerBit || (fraction == IntegerBit && (whole & 1) != 0)) ? 1 : 0;
    const auto magnitude = static_cast<std::int64_t>(whole + up);
    const std::int64_t n = (x.signExponentBits & SignBit) != 0 ? -magnitude : magnitude;
    if (n < min || n > max) [[unlikely]]
      raiseError(Overflow);
    return static_cast<std::int32_t>(n);
  }
  const Unpacked u = unpack(x);
  if (u.kind > Class::Finite || u.exponent >= 32) [[unlikely]]  // NaN, infinity, |x| >= 2^32
    raiseError(Overflow);
  const std::int64_t n = nearestInteger(u);
  if (n < min || n > max) [[unlikely]]
    raiseError(Overflow);
  return static_cast<std::int32_t>(n);
}
}  // namespace detail

VELTRA_SOFT_INLINE std::int16_t roundToInt16(Extended x) {
  return static_cast<std::int16_t>(detail::roundToRange(x, -32768, 32767));
}
VELTRA_SOFT_INLINE std::int32_t roundToInt32(Extended x) {
  return detail::roundToRange(x, -2147483647 - 1, 2147483647);
}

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
  if (isNotANumber(left) || isNotANumber(right)) [[unlikely]]
    raiseError(Overflow);
  const __int128 a = orderOf(left), b = orderOf(right);
  return a < b ? Comparison::Less : (a > b ? Comparison::Greater : Comparison::Equal);
}

}  // namespace veltra::numeric::soft
