// The software engine: Extended in integer arithmetic only, so that every host gives the x87's
// bits: sign, 15-bit biased exponent, 64-bit significand with an explicit integer bit.
//
// The operations the element step uses most (loads, stores, conversions, comparison, the four
// operations and the square root) are inline, one header each, included at the end. Beneath
// them: numeric_soft_wide.h (integer arithmetic wider than a word), numeric_soft_format.h (the
// fields of an Extended, taken apart) and numeric_soft_round.h (the one rounding step). The
// elementary functions are in numeric_soft_elementary.cpp, over the emulated x87 primitives
// declared in numeric_soft_primitives.h.
#pragma once

#include <cstdint>

#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace veltra::numeric::soft {

struct Extended {
  std::uint64_t significandBits = 0;   // integer bit is bit 63
  std::uint16_t signExponentBits = 0;  // sign in bit 15, biased exponent (bias 16383) below

  constexpr Extended() = default;
  inline explicit Extended(Single s);
  static inline Extended fromInteger(std::int32_t n);
  static constexpr Extended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    Extended e;
    e.signExponentBits = signExponent;
    e.significandBits = significand;
    return e;
  }
  constexpr std::uint16_t signExponent() const { return signExponentBits; }
  constexpr std::uint64_t significand() const { return significandBits; }
};

inline Extended operator+(Extended a, Extended b);
inline Extended operator-(Extended a, Extended b);
inline Extended operator*(Extended a, Extended b);
inline Extended operator/(Extended a, Extended b);
// For finite Singles widened only (numeric_finite.h): the same results without the checks.
inline Extended addWithoutCheck(Extended a, Extended b);
inline Extended subtractWithoutCheck(Extended a, Extended b);
inline Extended multiplyWithoutCheck(Extended a, Extended b);

inline Single storeSingle(Extended x);
inline std::int16_t roundToInt16(Extended x);
inline std::int32_t roundToInt32(Extended x);
inline Comparison compareValues(Extended left, Extended right);
Extended sine(Extended x);
Extended cosine(Extended x);
Extended power(Extended base, Extended exponent);
inline Extended squareRoot(Extended x);

// power(first, exponent), then power(second, exponent) of two Singles widened, with the error
// of the first that fails: two squares of normal Singles are worked out side by side (their
// steps interleaved, the one's waiting filled with the other's work).
struct PowerPair {
  Extended first, second;
};
PowerPair powersOfSingles(Single first, Single second, Single exponent);

}  // namespace veltra::numeric::soft

#include "runtime/numeric_soft_add.h"
#include "runtime/numeric_soft_compare.h"
#include "runtime/numeric_soft_divide.h"
#include "runtime/numeric_soft_integer.h"
#include "runtime/numeric_soft_load.h"
#include "runtime/numeric_soft_multiply.h"
#include "runtime/numeric_soft_sqrt.h"
#include "runtime/numeric_soft_store.h"
