// The out-of-line part of the hardware engine: the special operands and every error.
#include "runtime/numeric.h"  // defines VELTRA_HAS_X87 where the engine exists

#ifdef VELTRA_HAS_X87

namespace veltra::numeric::x87 {
namespace {

enum class Kind : std::uint8_t { Zero, Finite, Infinite, NaN };

// A denormal counts as zero. Unsupported encodings compare unordered and count as NaN.
Kind classify(long double v) {
  const long double a = __builtin_fabsl(v);
  if (a != a) return Kind::NaN;
  if (a < SmallestNormalExtended) return Kind::Zero;
  if (a > LargestExtended) return Kind::Infinite;
  return Kind::Finite;
}

constexpr int ExponentBias = 16383;
// A negative base needs an integral exponent below 2^64 in magnitude.
constexpr int IntegralExponentBits = 64;

}  // namespace

void raiseZeroDivisor(Extended dividend) {
  const Kind kind = classify(dividend.value);
  const bool finiteNonzero = kind == Kind::Finite || (kind == Kind::Zero && dividend.value != 0);
  raiseError(finiteNonzero ? DivisionByZero : Overflow);
}

void raiseSquareRootError(Extended x) {
  raiseError(x.value != x.value ? Overflow : IllegalFunctionCall);
}

namespace detail {

Extended sineOutsideReduction(Extended x) {
  if (classify(x.value) != Kind::Zero) raiseError(IllegalFunctionCall);
  return x;  // the sine of a zero or denormal is the argument itself, -0 included
}

Extended cosineOutsideReduction(Extended x) {
  if (classify(x.value) != Kind::Zero) raiseError(IllegalFunctionCall);
  return Extended::fromLongDouble(1.0L);
}

long double scaleBeyondSingleExponents(long double p, long double n) {
  const long double scaled = instruction::scale(p, n);
  // y below 32767.5 can still leave the Extended range (n beyond 16383).
  if (!(__builtin_fabsl(scaled) <= LargestExtended)) raiseError(Overflow);
  return scaled;
}

long double powerBeyondLimit(long double y) {
  if (y < 0) return 0.0L;
  raiseError(Overflow);
}

// |e| >= 2^62: integral when the significand has no bits below the units position (always
// from 2^63 on), odd when the units bit is set.
bool isOddLargeExponent(Extended e) {
  const int power = (e.signExponent() & 0x7FFF) - ExponentBias;
  if (power >= IntegralExponentBits) raiseError(IllegalFunctionCall);
  const std::uint64_t significand = e.significand();
  const int fractionBits = IntegralExponentBits - 1 - power;
  if (fractionBits > 0 && (significand << (IntegralExponentBits - fractionBits)) != 0)
    raiseError(IllegalFunctionCall);
  return ((significand >> fractionBits) & 1) != 0;
}

Extended powerOfSpecialOperands(Extended base, Extended exponent) {
  const Kind b = classify(base.value), e = classify(exponent.value);
  if (b == Kind::NaN || e == Kind::NaN) raiseError(IllegalFunctionCall);
  if (e == Kind::Zero) {
    if (b == Kind::Infinite) raiseError(IllegalFunctionCall);
    return Extended::fromLongDouble(1.0L);
  }
  if (b == Kind::Zero) {
    if (exponent.value < 0) raiseError(IllegalFunctionCall);
    return Extended::fromLongDouble(0.0L);
  }
  // An infinite base, or a finite nonzero base with an infinite exponent.
  if (base.value < 0) raiseError(IllegalFunctionCall);
  if (exponent.value < 0) return Extended::fromLongDouble(0.0L);
  raiseError(Overflow);
}

}  // namespace detail

std::uint16_t takeControlWord() {
  std::uint16_t saved;
  asm volatile("fnstcw %0" : "=m"(saved));
  restoreControlWord(HardwareControlWord);
  return saved;
}

void restoreControlWord(std::uint16_t saved) {
  asm volatile("fldcw %0" : : "m"(saved));
}

void clearStatus() {
  asm volatile("fnclex");
}

}  // namespace veltra::numeric::x87

#endif  // VELTRA_HAS_X87
