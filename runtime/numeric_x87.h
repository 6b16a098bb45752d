// The hardware engine: Extended is the x87 extended format (long double on x86), and the
// elementary functions use the x87's own instructions.
//
// The hardware keeps every exception masked; each error is detected by an explicit check
// (status-flag tests are slow, and the compiler may move an operation past them).
#pragma once

#include <cstdint>

#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace veltra::numeric::x87 {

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
  static Extended fromBits(std::uint16_t signExponent, std::uint64_t significand);
  std::uint16_t signExponent() const;
  std::uint64_t significand() const;
};

// A result that is infinite or NaN came from finite operands: an overflow of the Extended
// range, or an invalid operation. Both are error 6.
inline Extended checkedResult(long double r) {
  if (!__builtin_isfinite(r)) [[unlikely]]
    raiseError(Overflow);
  return Extended::fromLongDouble(r);
}

inline Extended operator+(Extended a, Extended b) { return checkedResult(a.value + b.value); }
inline Extended operator-(Extended a, Extended b) { return checkedResult(a.value - b.value); }
inline Extended operator*(Extended a, Extended b) { return checkedResult(a.value * b.value); }
inline Extended operator/(Extended a, Extended b) {
  if (b.value == 0.0L) [[unlikely]]
    raiseError(a.value == 0.0L || a.value != a.value ? Overflow : DivisionByZero);
  return checkedResult(a.value / b.value);
}

Single storeSingle(Extended x);
std::int16_t roundToInt16(Extended x);
std::int32_t roundToInt32(Extended x);
Comparison compareValues(Extended left, Extended right);
Extended sine(Extended x);
Extended cosine(Extended x);
Extended power(Extended base, Extended exponent);
Extended squareRoot(Extended x);

}  // namespace veltra::numeric::x87
