// The software engine's primitives at the edges of their fast paths: where the argument's place
// in the fixed-point formats changes, where a table index steps, where the significand's bits
// below the table part are all zeros, and the reciprocals of divisors next to a power of two.
// Each digest pins the bits the engine gave before these paths were made faster.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "runtime/numeric_soft.h"
#include "runtime/numeric_soft_primitives.h"

namespace veltra {
namespace {

namespace detail = numeric::soft::detail;
using detail::IntegerBit;
using numeric::soft::Extended;

struct Digest {
  std::uint64_t value = 0xCBF29CE484222325;  // FNV-1a
  void add(std::uint64_t w) {
    for (int i = 0; i < 8; ++i) value = (value ^ ((w >> (8 * i)) & 0xFF)) * 0x100000001B3;
  }
  void add(Extended x) {
    add(x.significandBits);
    add(std::uint64_t{x.signExponentBits});
  }
};

detail::Unpacked positive(std::int32_t exponent, std::uint64_t significand) {
  return {detail::Class::Finite, false, exponent, significand};
}

// Significands at the ends of an exponent and next to a split at bit `cut`: the bits from the
// cut up index a table, the ones below are the small part (all zeros, all ones, a lone 1).
std::vector<std::uint64_t> significandsAround(int cut) {
  std::vector<std::uint64_t> sigs = {IntegerBit, IntegerBit | 1, ~std::uint64_t{0}};
  const std::uint64_t first = std::uint64_t{1} << (63 - cut), last = (first << 1) - 1;
  for (const std::uint64_t index : {first, first | 1, (first + last) / 2, last}) {
    const std::uint64_t atPoint = index << cut;
    sigs.push_back(atPoint);
    sigs.push_back(atPoint | 1);
    if (atPoint != IntegerBit) sigs.push_back(atPoint - 1);
  }
  return sigs;
}

// The value one unit in the last place below sig * 2^(exponent - 63), still normal.
detail::Unpacked oneUnitBelow(std::int32_t exponent, std::uint64_t sig) {
  return sig == IntegerBit ? positive(exponent - 1, ~std::uint64_t{0})
                           : positive(exponent, sig - 1);
}

TEST(SoftwareEngineFastPathEdges, TangentAtEachPlaceOfTheAngle) {
  Digest d;
  // r = sig * 2^(e - 63) with e = -1 .. -9: the angle's place in Q0.128 runs from 64 to 56, the
  // last one the small angles' series. Above pi/4 (exponent -1) the angle is cut back to it.
  for (int e = -1; e >= -9; --e)
    for (std::uint64_t sig : significandsAround(e > -9 ? 55 - e : 63)) {
      if (e == -1 && sig > 0xC90FDAA22168C235) sig = 0xC90FDAA22168C235;
      d.add(detail::tangent(positive(e, sig)));
    }
  // Every table point k / 256 itself (the small part zero) and one unit below it.
  for (std::uint64_t k = 1; k < 202; ++k) {
    const int shift = std::countl_zero(k);
    const std::uint64_t sig = k << shift;
    const std::int32_t exponent = 63 - shift - 8;
    d.add(detail::tangent(positive(exponent, sig)));
    d.add(detail::tangent(oneUnitBelow(exponent, sig)));
  }
  EXPECT_EQ(d.value, 0x408cf92ec1db41acu) << "tangent digest 0x" << std::hex << d.value;
}

TEST(SoftwareEngineFastPathEdges, TwoToThePowerAtEachPlaceOfTheFraction) {
  Digest d;
  // f = sig * 2^(e - 63) with e = -1 .. -13: the fraction's place runs from 64 to 52, the last
  // one the small fractions' series; f = 1/2 is the largest.
  for (int e = -1; e >= -13; --e)
    for (const std::uint64_t sig : significandsAround(e > -13 ? 51 - e : 63)) {
      if (e == -1 && sig != IntegerBit) continue;
      d.add(detail::twoToPowerMinusOne(positive(e, sig)));
    }
  // Every table point m / 4096 up to 1/2, where the part below the tables is zero, and one unit
  // of f either side.
  for (std::uint64_t m = 1; m <= 2048; ++m) {
    const int shift = std::countl_zero(m);
    const std::uint64_t sig = m << shift;
    const std::int32_t exponent = 63 - shift - 12;
    d.add(detail::twoToPowerMinusOne(positive(exponent, sig)));
    if (m < 2048) d.add(detail::twoToPowerMinusOne(positive(exponent, sig + 1)));
    d.add(detail::twoToPowerMinusOne(oneUnitBelow(exponent, sig)));
  }
  EXPECT_EQ(d.value, 0xe2f0e7113ca7ddbbu) << "2^f - 1 digest 0x" << std::hex << d.value;
}

TEST(SoftwareEngineFastPathEdges, SquaresNextToPowersOfTwoAndTheirReciprocals) {
  // b^2 for b = +-2^k (1 + -u): y lies next to an integer on either side, so 2^f - 1 is tiny
  // and, for f < 0, 1 / p is taken of a p next to 1; also squares of denormals, which are 0.
  Digest d;
  const Extended two = Extended::fromInteger(2);
  for (int k = -20; k <= 20; ++k)
    for (int j = 1; j < 64; j += 3)
      for (const bool below : {false, true}) {
        const std::uint64_t sig =
            below ? ~std::uint64_t{0} << j : IntegerBit | (std::uint64_t{1} << j);
        const auto field = static_cast<std::uint16_t>(detail::ExponentBias + k - (below ? 1 : 0));
        d.add(power(Extended::fromBits(field, sig), two));
        d.add(power(Extended::fromBits(field | detail::SignBit, sig), two));
      }
  for (const std::uint64_t sig : {std::uint64_t{1}, IntegerBit - 1, IntegerBit})
    d.add(power(Extended::fromBits(0, sig), two));  // a denormal or pseudo-denormal base
  EXPECT_EQ(d.value, 0xae70c6fafe51f755u) << "square digest 0x" << std::hex << d.value;
}

}  // namespace
}  // namespace veltra
