// The numeric unit: the 8087 model of every calculation of the program.
//
// Values of an expression are held as Extended (sign, 15-bit exponent, 64-bit significand) and
// rounded to a Single only where they are stored. Two engines provide Extended with the same
// operations, rounded alike:
//   numeric::x87::Extended   the x86 long double and the x87's own instructions (x86 hosts);
//   numeric::soft::Extended  integer-only software arithmetic, the same bits on every host.
// The program is compiled once per engine (a template over the Extended type), so the choice,
// made once by initNumerics, costs nothing per operation.
//
// Each engine namespace offers, for its Extended type E:
//   E(Single)                exact widening;   E::fromInteger(int32_t) exact load
//   E + E, E - E, E * E, E / E   rounded to 64 bits, errors checked
//   addWithoutCheck, subtractWithoutCheck, multiplyWithoutCheck (E, E) -> E
//                            the same roundings without the result check (numeric_finite.h)
//   storeSingle(E) -> Single     roundToInt16(E) -> int16_t     roundToInt32(E) -> int32_t
//   compareValues(E, E) -> Comparison
//   sine(E), cosine(E), power(E base, E exponent), squareRoot(E)
// The hardware engine also works sines and cosines out ahead of their calls
// (worksSineAndCosineAhead; isFirstOfTwoAhead, handOverSineAndCosine), which changes no result
// and raises nothing: sine and cosine of a run of angles (numeric_angles.h) use it.
//   E::fromBits(signExponent, significand), e.signExponent(), e.significand()  (bit access)
// Every failure raises its run-time error through raiseError (errors.h).
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

#include "runtime/errors.h"

namespace veltra::host {
class Console;
}

namespace veltra {

using Single = float;
static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4);

namespace numeric {

enum class Comparison : std::int8_t { Less = -1, Equal = 0, Greater = 1 };

// The control settings in the 8087 layout while the program runs: invalid operation, division
// by zero and overflow are errors; denormal operands, underflow and inexact results are silent;
// 64-bit precision, rounding to nearest with ties to even, affine infinity.
inline constexpr std::uint16_t ProgramControlWord = 0x1332;

// The same rounding applied to a Single by either engine: a Single converts to a 32-bit
// integer with ties to even, and a rounded value outside the int32 range is an invalid
// operation ("Overflow"). Both engines give this result for every Single, so the line drawing
// uses it without knowing the engine.
inline std::int32_t roundToInt32(Single value) {
  // Every Single of magnitude 2^23 or more is already an integer, so the range test on the value
  // itself is the range test on its rounded integer.
  if (!(value >= -0x1p31f && value < 0x1p31f)) [[unlikely]]
    raiseError(Overflow);
#ifdef __SSE__
  // CVTSS2SI rounds by the SSE rounding mode: to nearest with ties to even, the only mode this
  // program runs with.
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  // A Single is exact in a double. Adding 1.5 * 2^52 leaves no bits below the units, rounding
  // to nearest with ties to even; the subtraction is exact.
  constexpr double RoundingShift = 0x1.8p52;
  const double rounded = (double{value} + RoundingShift) - RoundingShift;
  return static_cast<std::int32_t>(rounded);
#endif
}

// A Single rounded to a 16-bit integer with ties to even, the range test on the rounded integer
// (outside -32768 to 32767, an infinity or a NaN: "Overflow"), as either engine's
// roundToInt16 gives it for the Single widened. A conversion the compiler sees through, so that
// the conversions of one Single a few lines apart (an array index) can be shared.
inline std::int16_t roundToInt16(Single value) {
  const std::int32_t n = roundToInt32(value);  // beyond the int32 range it fails the same way
  if (n < -32768 || n > 32767) [[unlikely]]
    raiseError(Overflow);
  return static_cast<std::int16_t>(n);
}

// The Singles an angle index / divisor + phase is formed from (numeric_angles.h).
struct AngleOperands {
  Single index, divisor, phase;
};

// Whether the engine with the Extended type X works sine and cosine out ahead
// (handOverSineAndCosine); where it does not, the caller need not even form the arguments.
template <class X>
inline constexpr bool worksSineAndCosineAhead = false;

}  // namespace numeric

enum class NumericEngine : std::uint8_t { Hardware, Software };

// The numeric unit's record.
struct NumericState {
  NumericEngine engine = NumericEngine::Hardware;
  std::uint16_t control = numeric::ProgramControlWord;  // the control settings
  std::uint16_t status = 0;     // the status flags; nothing survives an operation here
  std::uint8_t stackDepth = 0;  // the value stack is empty between statements
  bool initialised = false;     // initNumerics has run: releaseNumerics has something to give back
  std::uint16_t hostControl = 0;  // the host's x87 control word while initialised (x86 hosts)
};

// True where the hardware engine is built (x86 hosts with the x87 extended format).
bool hardwareEngineAvailable();

// Scans the environment (entries "NAME=value", in order) for the first entry that begins with
// "NO87=". Found: its value after the leading blanks, if any text remains, is written to the
// console followed by CR LF, and the software engine is chosen. Not found: the hardware engine
// where it exists, else the software engine. Then the unit is reset.
void initNumerics(NumericState& state, std::span<const char* const> environment,
                  host::Console& console);
// Empties the value stack, clears the status flags, sets the control settings to 0x1332.
void resetNumerics(NumericState& state);
// Gives back what initNumerics took (the host's floating-point settings).
void releaseNumerics(NumericState& state);

}  // namespace veltra

#if defined(__x86_64__) || defined(__i386__)
#define VELTRA_HAS_X87 1
#include "runtime/numeric_x87.h"
#endif
#include "runtime/numeric_soft.h"
