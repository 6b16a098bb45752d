// The software engine: Extended in integer arithmetic only, so that every host gives the x87's
// bits: sign, 15-bit biased exponent, 64-bit significand with an explicit integer bit.
#pragma once

#include <cstdint>

#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace veltra::numeric::soft {

struct Extended {
  std::uint64_t significandBits = 0;  // integer bit is bit 63
  std::uint16_t signExponentBits = 0;  // sign in bit 15, biased exponent (bias 16383) below

  constexpr Extended() = default;
  explicit Extended(Single s);
  static Extended fromInteger(std::int32_t n);
  static constexpr Extended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    Extended e;
    e.signExponentBits = signExponent;
    e.significandBits = significand;
    return e;
  }
  constexpr std::uint16_t signExponent() const { return signExponentBits; }
  constexpr std::uint64_t significand() const { return significandBits; }
};

Extended operator+(Extended a, Extended b);
Extended operator-(Extended a, Extended b);
Extended operator*(Extended a, Extended b);
Extended operator/(Extended a, Extended b);

Single storeSingle(Extended x);
std::int16_t roundToInt16(Extended x);
std::int32_t roundToInt32(Extended x);
Comparison compareValues(Extended left, Extended right);
Extended sine(Extended x);
Extended cosine(Extended x);
Extended power(Extended base, Extended exponent);
Extended squareRoot(Extended x);

}  // namespace veltra::numeric::soft
