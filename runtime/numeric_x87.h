// The hardware engine: Extended is the x87 extended format (long double on x86), and the
// elementary functions use the x87's own instructions.
//
// The hardware keeps every exception masked; each error is detected by an explicit check
// (status-flag tests are slow, and the compiler may move an operation past them). The
// exception flags the hardware collects are therefore never read: masked, they cannot fire.
// resetNumerics clears them; clearing them after every elementary function (FNCLEX) would
// wait for every x87 instruction in flight and double the cost of a call. The engine
// relies on the x87 control word the program thread runs with (HardwareControlWord: all
// exceptions masked, 64-bit precision, rounding to nearest), which initNumerics sets; nothing
// here changes it. Every C++ operation on long double below is one x87 instruction rounded
// under that word. No conversion from long double to an integer type is written as a C++ cast:
// GCC implements those with a control-word switch to truncation.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace veltra::numeric::x87 {

// The x87 control word while the program runs: the program's settings (64-bit precision,
// rounding to nearest) with every exception masked, as the explicit checks stand in for the
// unmasked ones.
inline constexpr std::uint16_t HardwareControlWord = 0x037F;

struct Extended {
  long double value = 0.0L;

  constexpr Extended() = default;
  constexpr explicit Extended(Single s) : value(s) {}
  static constexpr Extended fromInteger(std::int32_t n) {
    Extended e;
    e.value = static_cast<long double>(n);
    return e;
  }
  static constexpr Extended fromLongDouble(long double v) {
    Extended e;
    e.value = v;
    return e;
  }
  // The 80-bit layout: significand in bytes 0-7, sign and biased exponent in bytes 8-9.
  static Extended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    Extended e;
    std::memcpy(&e.value, &significand, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&e.value) + 8, &signExponent, 2);
    return e;
  }
  std::uint16_t signExponent() const {
    std::uint16_t bits;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
    return bits;
  }
  std::uint64_t significand() const {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
  }
};

// --- The x87 instructions the engine uses, one asm each --------------------------------------
// Operands follow GCC's x87 stack rules: "t" is st(0), "u" is st(1); an input that the
// instruction pops is listed as clobbered.
namespace instruction {

inline long double squareRoot(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// FISTP to 64 bits, rounding to nearest with ties to even. A value outside the int64 range,
// an infinity or a NaN gives the integer indefinite, INT64_MIN.
inline std::int64_t storeInteger(long double x) {
  std::int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}

// FCMOV: ifTrue when the condition holds, else ifFalse, without a branch. For a condition that
// a branch predictor cannot learn (the sign of power's remainder f), a wrong guess would throw
// away the microcode of the next function already under way.
inline long double selectIf(bool condition, long double ifTrue, long double ifFalse) {
  asm("testb %2, %2\n\t"
      "fcmovne %%st(1), %%st"
      : "+t"(ifFalse)
      : "u"(ifTrue), "q"(condition)
      : "cc");
  return ifFalse;
}

// The two values of FPTAN: st(0) = X (1.0 on every x87 since the 387), st(1) = Y, Y / X the
// tangent of t.
struct TangentPair {
  long double y, x;
};
inline TangentPair partialTangent(long double t) {
  long double y, x;  // plain variables: outputs into a record's fields cost GCC a spare store
  asm("fptan" : "=t"(x), "=u"(y) : "0"(t));
  return {y, x};
}

// FPREM of a by d, repeated while the status reports the reduction incomplete (C2). Returns
// the remainder (exact, with the sign of a) and the status word of the last step, whose C0,
// C3, C1 hold the three low bits of the quotient.
struct PartialRemainder {
  long double remainder;
  std::uint16_t status;
};
inline PartialRemainder partialRemainder(long double a, long double d) {
  long double remainder;
  std::uint16_t status;
  asm("1:\n\t"
      "fprem\n\t"
      "fnstsw %%ax\n\t"
      "testw $0x400, %%ax\n\t"
      "jnz 1b"
      : "=t"(remainder), "=a"(status)
      : "0"(a), "u"(d)
      : "cc");
  return {remainder, status};
}
inline unsigned quotientLowBits(std::uint16_t status) {
  const unsigned c0 = (status >> 8) & 1, c1 = (status >> 9) & 1, c3 = (status >> 14) & 1;
  return c0 << 2 | c3 << 1 | c1;
}

inline long double timesLog2(long double e, long double x) {  // FYL2X: e * log2(x), x > 0
  long double r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(e) : "st(1)");
  return r;
}

inline long double exp2Minus1(long double f) {  // F2XM1: 2^f - 1 for -1 <= f <= 1
  long double r;
  asm("f2xm1" : "=t"(r) : "0"(f));
  return r;
}

inline long double scale(long double p, long double n) {  // FSCALE: p * 2^trunc(n), exact
  long double r;
  asm("fscale" : "=t"(r) : "0"(p), "u"(n));
  return r;
}

}  // namespace instruction

// --- Arithmetic -------------------------------------------------------------------------------

inline constexpr long double LargestExtended = __LDBL_MAX__;
inline constexpr long double SmallestNormalExtended = __LDBL_MIN__;

// A result that is infinite or NaN came from finite operands: an overflow of the Extended
// range, or an invalid operation. Both are error 6. r - r is 0 for every finite r and a NaN
// for the rest, unsupported encodings included; testing it against itself needs no constant
// (an 80-bit load of the largest Extended would cost more than the subtraction).
inline Extended checkedResult(long double r) {
  const long double difference = r - r;
  if (difference != difference) [[unlikely]]
    raiseError(Overflow);
  return Extended::fromLongDouble(r);
}

// A zero divisor: x / 0 is a division by zero for a finite nonzero x; 0 / 0 and NaN / 0 are
// invalid operations, and an infinite dividend gives an infinite result, an overflow.
[[noreturn]] void raiseZeroDivisor(Extended dividend);

inline Extended operator+(Extended a, Extended b) {
  return checkedResult(a.value + b.value);
}
inline Extended operator-(Extended a, Extended b) {
  return checkedResult(a.value - b.value);
}
inline Extended operator*(Extended a, Extended b) {
  return checkedResult(a.value * b.value);
}
inline Extended operator/(Extended a, Extended b) {
  if (b.value == 0.0L) [[unlikely]]
    raiseZeroDivisor(a);
  return checkedResult(a.value / b.value);
}

// The same three operations without the result check, for operands that the caller knows to be
// finite Singles widened (numeric_finite.h): their results always lie inside the
// Extended range and are never NaN.
inline Extended addWithoutCheck(Extended a, Extended b) {
  return Extended::fromLongDouble(a.value + b.value);
}
inline Extended subtractWithoutCheck(Extended a, Extended b) {
  return Extended::fromLongDouble(a.value - b.value);
}
inline Extended multiplyWithoutCheck(Extended a, Extended b) {
  return Extended::fromLongDouble(a.value * b.value);
}

// --- Stores, conversions, comparison ----------------------------------------------------------

// Rounded straight to a Single by the x87 store (never through double, which would round
// twice). A rounded magnitude beyond the largest Single comes out infinite: an overflow; a NaN
// is an invalid operation; both error 6. Tiny values become denormals or zero silently.
inline Single storeSingle(Extended x) {
  const Single s = static_cast<Single>(x.value);
  if (!__builtin_isfinite(s)) [[unlikely]]
    raiseError(Overflow);
  return s;
}

// Rounded to an integer with ties to even; the range test applies to that integer, and an
// infinity or NaN (the integer indefinite) fails it too.
inline std::int16_t roundToInt16(Extended x) {
  const std::int64_t n = instruction::storeInteger(x.value);
  if (n < -32768 || n > 32767) [[unlikely]]
    raiseError(Overflow);
  return static_cast<std::int16_t>(n);
}
inline std::int32_t roundToInt32(Extended x) {
  const std::int64_t n = instruction::storeInteger(x.value);
  if (n < INT32_MIN || n > INT32_MAX) [[unlikely]]
    raiseError(Overflow);
  return static_cast<std::int32_t>(n);
}

// One FUCOMI of left against right: CF for less, ZF for equal, all three flags with PF for
// unordered (a NaN operand, error 6). +0 and -0 compare equal.
inline Comparison compareValues(Extended left, Extended right) {
  bool above, below, unordered;
  asm("fucomip %%st(1), %%st\n\t"
      "fstp %%st(0)"
      : "=@cca"(above), "=@ccb"(below), "=@ccp"(unordered)
      : "t"(left.value), "u"(right.value)
      : "st", "st(1)");
  if (unordered) [[unlikely]]
    raiseError(Overflow);
  return static_cast<Comparison>(int{above} - int{below});
}

// --- Elementary functions ---------------------------------------------------------------------
// The hot paths are inline; the rows for zero, denormal, infinite and NaN operands and every
// error are out of line.

// The IEEE square root rounded to 64 bits; -0 gives -0. A negative operand is error 5, a NaN
// operand an invalid operation, error 6.
[[noreturn]] void raiseSquareRootError(Extended x);
inline Extended squareRoot(Extended x) {
  if (!(x.value >= 0.0L)) [[unlikely]]
    raiseSquareRootError(x);
  return Extended::fromLongDouble(instruction::squareRoot(x.value));
}

namespace detail {

// pi/4 rounded to 64 bits: significand 0xC90FDAA22168C235, biased exponent 0x3FFE.
inline constexpr long double QuarterPi = 0xC.90FDAA22168C235p-4L;
// Beyond this magnitude sine and cosine refuse their argument.
inline constexpr long double LargestAngle = 0x1p31L;
// power: from this |e * log2 b| on, the result is +0 (negative) or an overflow (positive).
inline constexpr long double PowerExponentLimit = 32767.5L;

inline bool isNormalFinite(long double magnitude) {
  return magnitude >= SmallestNormalExtended && magnitude <= LargestExtended;
}

// sin(a) and cos(a) for a in [smallest normal, 2^31].
//
// FPREM gives a = q * QuarterPi + r with r exact in [0, QuarterPi) (the reduction completes
// in one step, as the exponents of a and pi/4 differ by at most 32; the loop only guards the
// general case). The reduced angle t is r for even q and QuarterPi - r for odd q, so that in
// every octant a is a multiple of pi/4 plus or minus t. FPTAN's pair gives sin t = Y / h and
// cos t = X / h with h = sqrt(X^2 + Y^2); by octant q mod 8:
//   q:      0     1     2     3     4     5     6     7
//   sin a:  sin   cos   cos   sin  -sin  -cos  -cos  -sin   (of t)
//   cos a:  cos   sin  -sin  -cos  -cos  -sin   sin   cos
struct SineAndCosine {
  long double sine, cosine;
};
// The steps of the method: the reduction to t and the octant q, FPTAN's pair and its length h,
// and the quotients chosen and signed by the octant.
struct ReducedAngle {
  long double t;
  unsigned q;
};
inline ReducedAngle reducedAngle(long double a) {
  const instruction::PartialRemainder reduction = instruction::partialRemainder(a, QuarterPi);
  const unsigned q = instruction::quotientLowBits(reduction.status);
  return {(q & 1) != 0 ? QuarterPi - reduction.remainder : reduction.remainder, q};
}
inline long double pairLength(instruction::TangentPair pair) {
  return instruction::squareRoot(pair.x * pair.x + pair.y * pair.y);
}
inline SineAndCosine byOctant(instruction::TangentPair pair, long double h, unsigned q) {
  // In octants 1, 2, 5 and 6 the sine of a is the cosine of t, and the other way round.
  const bool rolesSwapped = ((q + 1) & 2) != 0;
  const long double sine = (rolesSwapped ? pair.x : pair.y) / h;
  const long double cosine = (rolesSwapped ? pair.y : pair.x) / h;
  return {(q & 4) != 0 ? -sine : sine, ((q + 2) & 4) != 0 ? -cosine : cosine};
}

inline SineAndCosine sineAndCosineOfMagnitude(long double a) {
  const ReducedAngle reduced = reducedAngle(a);
  const instruction::TangentPair pair = instruction::partialTangent(reduced.t);
  return byOctant(pair, pairLength(pair), reduced.q);
}

// The same for two magnitudes, each the pair that sineAndCosineOfMagnitude gives. The two
// chains are independent: worked out step by step side by side, the second's FPREM and FPTAN
// run while the first's are under way.
struct TwoSinesAndCosines {
  SineAndCosine first, second;
};
inline TwoSinesAndCosines sineAndCosineOfMagnitudes(long double a, long double b) {
  const ReducedAngle reducedA = reducedAngle(a), reducedB = reducedAngle(b);
  const instruction::TangentPair pairA = instruction::partialTangent(reducedA.t);
  const instruction::TangentPair pairB = instruction::partialTangent(reducedB.t);
  const long double lengthA = pairLength(pairA), lengthB = pairLength(pairB);
  return {byOctant(pairA, lengthA, reducedA.q), byOctant(pairB, lengthB, reducedB.q)};
}

// The sine and cosine of the latest two angle magnitudes worked out on this thread. FPREM,
// FPTAN and the root cost several times the second quotient, so both functions are worked out
// together and kept: the program takes the sine of exactly the angle whose cosine it has just
// taken, and for every other element the next two elements' pairs are worked out ahead
// (handOverSineAndCosine, numeric_angles.h), side by side, while the
// element's line work, which does not depend on them, is under way. A pure cache: the values
// are the ones the same instructions give for that magnitude (under the one control word the
// engine runs with), so every result is the same bit for bit, whatever was called before. 0 is
// never a magnitude reduced here, so an empty entry matches no argument. Per thread, as the
// engine may run on several threads at once.
struct LatestAngle {
  long double magnitude = 0.0L;
  SineAndCosine both{0.0L, 0.0L};
};
struct LatestAngles {
  LatestAngle first, second;  // a magnitude worked out alone goes into the first
  bool firstOfTwo = false;    // first and second were worked out together, in this order
};
inline thread_local constinit LatestAngles latestAngles{};

// The program's angles lie between 2^-126 and 2^31, limits that load as Singles; the limit of
// the Extended range (an 80-bit load) is consulted only below them.
inline bool isReducedHere(long double magnitude) {
  if (magnitude >= 0x1p-126f && magnitude <= 0x1p31f) [[likely]]
    return true;
  return magnitude >= SmallestNormalExtended && magnitude <= LargestAngle;
}

// Two angles handed over early (handOverSineAndCosine), as the Singles they are formed from,
// and not yet worked out: the next power of Singles forms them and works them out before its
// own chains. (A sine or cosine of one of them that comes first works its angle out alone.) A
// divisor of 0 stands for none. A pure cache as well: it decides nothing but which magnitudes
// latestAngles keeps.
struct HandedOverAngles {
  AngleOperands first{0, 0, 0}, second{0, 0, 0};
};
inline thread_local constinit HandedOverAngles handedOverAngles{};

// index / divisor + phase as the engine's division and addition form it (rounded to 64 bits);
// for finite operands and a nonzero divisor nothing can trap: the quotient and the sum stay far
// inside the Extended range, and denormal operands and inexact results are masked.
inline long double valueOf(AngleOperands x) {
  return static_cast<long double>(x.index) / x.divisor + static_cast<long double>(x.phase);
}
inline bool isFormedSafely(AngleOperands x) {
  return __builtin_isfinite(x.index) && __builtin_isfinite(x.phase) &&
         __builtin_isfinite(x.divisor) && x.divisor != 0;
}

inline void workOutHandedOverAngles() {
  HandedOverAngles& handed = handedOverAngles;
  if (handed.first.divisor == 0) return;
  const long double a = __builtin_fabsl(valueOf(handed.first));
  const long double b = __builtin_fabsl(valueOf(handed.second));
  handed.first.divisor = 0;
  if (!(isReducedHere(a) && isReducedHere(b))) [[unlikely]]
    return;
  const TwoSinesAndCosines both = sineAndCosineOfMagnitudes(a, b);
  latestAngles = {{a, both.first}, {b, both.second}, true};
}

inline const SineAndCosine& sineAndCosineOf(long double a) {
  LatestAngles& latest = latestAngles;
  if (latest.first.magnitude == a) return latest.first.both;
  if (latest.second.magnitude == a) return latest.second.both;
  latest.first = {a, sineAndCosineOfMagnitude(a)};
  latest.firstOfTwo = false;
  return latest.first.both;
}

// sine and cosine of a zero, denormal, infinite or NaN argument, or of one beyond 2^31.
Extended sineOutsideReduction(Extended x);
Extended cosineOutsideReduction(Extended x);

// y rounded to an integer with ties to even, as FRNDINT rounds under rounding to nearest. For
// |y| < 2^62, y + 1.5 * 2^63 lies in [2^63, 2^64), where Extended values are the integers: the
// addition rounds y, the subtraction is exact. Two additions cost less than the microcode.
inline long double nearestIntegral(long double y) {
  constexpr long double Shift = 0x1.8p63L;
  return (y + Shift) - Shift;
}
inline constexpr long double NearestIntegralLimit = 0x1p62L;

// p * 2^n for p in [2^-1/2, 2^1/2] and an integral n, as FSCALE gives it.
long double scaleBeyondSingleExponents(long double p, long double n);
inline long double scaleByPowerOfTwo(long double p, long double n) {
  const std::int64_t k = instruction::storeInteger(n);
  // Within the exponents of a Single the factor 2^k is a Single made from its bits, and the
  // product is exact, like FSCALE's; one multiplication is cheaper than the microcode.
  if (k >= -126 && k <= 127) [[likely]] {
    const std::uint32_t factorBits = static_cast<std::uint32_t>(k + 127) << 23;
    Single factor;
    std::memcpy(&factor, &factorBits, sizeof factor);
    return p * factor;
  }
  return scaleBeyondSingleExponents(p, n);
}

// power for |e * log2 b| of 32767.5 or more: +0 for a negative y, else an overflow.
long double powerBeyondLimit(long double y);

// 2^(e * log2 m) for finite nonzero e and finite positive m: FYL2X, then the integer n nearest
// y, 2^|f| by F2XM1 for the rest f = y - n (|f| <= 1/2, exact), its reciprocal for f < 0,
// the scaling by 2^n, and the sign of a negative base with an odd exponent. Beyond the limit
// of y the result is +0 whatever the sign of the base.
inline long double exponential(long double e, long double m, bool negate) {
  const long double y = instruction::timesLog2(e, m);
  if (!(__builtin_fabsl(y) < PowerExponentLimit)) [[unlikely]]
    return powerBeyondLimit(y);
  const long double n = nearestIntegral(y);
  const long double f = y - n;
  long double p = instruction::exp2Minus1(__builtin_fabsl(f)) + 1.0L;
  p = instruction::selectIf(f < 0, 1.0L / p, p);
  p = scaleByPowerOfTwo(p, n);
  return negate ? -p : p;
}

// For a negative base: whether the exponent, finite and nonzero, is odd. It must be integral
// (no significand bits below the units) and below 2^64 in magnitude, else error 5.
bool isOddLargeExponent(Extended e);
inline bool isOddExponentOfNegativeBase(Extended e) {
  if (!(__builtin_fabsl(e.value) < NearestIntegralLimit)) [[unlikely]]
    return isOddLargeExponent(e);
  if (nearestIntegral(e.value) != e.value) [[unlikely]]
    raiseError(IllegalFunctionCall);
  const long double half = e.value * 0.5L;  // exact
  return nearestIntegral(half) != half;
}

// The rows of the table with a zero (or denormal), infinite or NaN operand.
Extended powerOfSpecialOperands(Extended base, Extended exponent);

}  // namespace detail

// Sine and cosine: reduction by FPREM with the 64-bit pi/4, FPTAN on the reduced angle, and
// Y / sqrt(X^2 + Y^2) or X / sqrt(X^2 + Y^2) chosen and signed by the octant; sine negated for
// a negative argument, cosine even. Zero and denormal arguments: sine gives the argument,
// cosine 1. Infinite, NaN or beyond 2^31: error 5.
inline Extended sine(Extended x) {
  const long double a = __builtin_fabsl(x.value);
  if (!detail::isReducedHere(a)) [[unlikely]]
    return detail::sineOutsideReduction(x);
  const long double s = detail::sineAndCosineOf(a).sine;
  return Extended::fromLongDouble(x.value < 0 ? -s : s);
}
inline Extended cosine(Extended x) {
  const long double a = __builtin_fabsl(x.value);
  if (!detail::isReducedHere(a)) [[unlikely]]
    return detail::cosineOutsideReduction(x);
  return Extended::fromLongDouble(detail::sineAndCosineOf(a).cosine);
}

}  // namespace veltra::numeric::x87

template <>
inline constexpr bool veltra::numeric::worksSineAndCosineAhead<veltra::numeric::x87::Extended> =
    true;

namespace veltra::numeric::x87 {

// Whether x is the first of two arguments worked out ahead together (its second still kept).
inline bool isFirstOfTwoAhead(Extended x) {
  const detail::LatestAngles& latest = detail::latestAngles;
  return latest.firstOfTwo && latest.first.magnitude == __builtin_fabsl(x.value);
}

// Hands over the arguments of two later sines and cosines, each index / divisor + phase (the
// quotient and the sum rounded to 64 bits, as the engine's operations round them), to be formed
// and worked out side by side at the engine's next power of Singles: their instructions and
// the power's then run beside each other, beside the caller's work that follows, which waits
// for neither. (Worked out at once, where the caller hands them over, they would hold up the
// work in between.) `latest`, the caller's latest angle, only names the engine. Raises nothing
// and changes no result: operands that are not finite, or a zero divisor, hand over nothing,
// and an argument that the functions would not reduce is left to them.
inline void handOverSineAndCosine(Extended /*latest*/, AngleOperands x, AngleOperands y) {
  if (detail::isFormedSafely(x) && detail::isFormedSafely(y)) [[likely]]
    detail::handedOverAngles = {x, y};
}

// power(b, e) = 2^(e * log2|b|), negated for a negative base with an odd exponent. Denormal
// operands count as zero.
inline Extended power(Extended base, Extended exponent) {
  const long double magnitude = __builtin_fabsl(base.value);
  if (!(detail::isNormalFinite(magnitude) &&
        detail::isNormalFinite(__builtin_fabsl(exponent.value)))) [[unlikely]]
    return detail::powerOfSpecialOperands(base, exponent);
  const bool negate = base.value < 0 && detail::isOddExponentOfNegativeBase(exponent);
  return Extended::fromLongDouble(detail::exponential(exponent.value, magnitude, negate));
}

// power of two Singles widened (numeric_finite.h). A finite nonzero Single widens to a normal
// Extended (its smallest denormal, 2^-149, lies far above the smallest normal Extended), so the
// test of the operands is on the Singles' bits, without the Extended limits; every other Single
// (a zero, an infinity, a NaN) takes the rows of the special operands as before.
inline bool isFiniteNonzero(Single s) {
  const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(s) & 0x7FFFFFFFu;
  return magnitude - 1 < 0x7F7FFFFFu;  // 1 (the smallest denormal) to the largest finite
}
inline Extended powerOfSingles(Single base, Single exponent) {
  if (!(isFiniteNonzero(base) && isFiniteNonzero(exponent))) [[unlikely]]
    return detail::powerOfSpecialOperands(Extended(base), Extended(exponent));
  const Extended e(exponent);
  const bool negate = base < 0 && detail::isOddExponentOfNegativeBase(e);
  return Extended::fromLongDouble(
      detail::exponential(e.value, __builtin_fabsl(Extended(base).value), negate));
}

// The powers of two Singles to one exponent, each the one powerOfSingles gives, and the error
// of the first that fails. The two chains of instructions are independent: interleaved, the
// second's FYL2X and F2XM1 run while the first's are under way, where one after the other the
// element would wait for each in turn. The interleaved path raises only at the scaling, the
// first power's before the second's; every operand that could fail sooner (a zero, an
// infinity, a NaN, an exponent that is not a small integer where a base may be negative, a
// product beyond the limit of power) takes the two powers one after the other instead.
struct PowerPair {
  Extended first, second;
};
inline PowerPair powersOfSingles(Single first, Single second, Single exponent) {
  detail::workOutHandedOverAngles();
  const Extended e(exponent);
  const bool integralExponent = __builtin_fabsl(e.value) < detail::NearestIntegralLimit &&
                                detail::nearestIntegral(e.value) == e.value;
  const bool negativeBase = first < 0 || second < 0;
  if (!(isFiniteNonzero(first) && isFiniteNonzero(second) && isFiniteNonzero(exponent) &&
        (integralExponent || !negativeBase))) [[unlikely]]
    return {powerOfSingles(first, exponent), powerOfSingles(second, exponent)};
  const long double half = e.value * 0.5L;  // exact
  const bool oddExponent = integralExponent && detail::nearestIntegral(half) != half;
  const long double y1 = instruction::timesLog2(e.value, __builtin_fabsl(Extended(first).value));
  const long double y2 = instruction::timesLog2(e.value, __builtin_fabsl(Extended(second).value));
  if (!(__builtin_fabsl(y1) < detail::PowerExponentLimit &&
        __builtin_fabsl(y2) < detail::PowerExponentLimit)) [[unlikely]]
    return {powerOfSingles(first, exponent), powerOfSingles(second, exponent)};
  // The steps of detail::exponential, each for both.
  const long double n1 = detail::nearestIntegral(y1), n2 = detail::nearestIntegral(y2);
  const long double f1 = y1 - n1, f2 = y2 - n2;
  long double p1 = instruction::exp2Minus1(__builtin_fabsl(f1)) + 1.0L;
  long double p2 = instruction::exp2Minus1(__builtin_fabsl(f2)) + 1.0L;
  p1 = instruction::selectIf(f1 < 0, 1.0L / p1, p1);
  p2 = instruction::selectIf(f2 < 0, 1.0L / p2, p2);
  p1 = detail::scaleByPowerOfTwo(p1, n1);
  p2 = detail::scaleByPowerOfTwo(p2, n2);
  return {Extended::fromLongDouble(first < 0 && oddExponent ? -p1 : p1),
          Extended::fromLongDouble(second < 0 && oddExponent ? -p2 : p2)};
}

// Sets the x87 control word to HardwareControlWord and returns the one it replaces.
std::uint16_t takeControlWord();
// Puts back a control word saved by takeControlWord.
void restoreControlWord(std::uint16_t saved);
// Clears the x87 exception flags.
void clearStatus();

}  // namespace veltra::numeric::x87
