// The square of a Single by the software engine's short ways (the doubled logarithm by a short
// series, 2^|f| - 1 and 1/p from b^2 itself, each taken only where a margin shows the rounding is
// sure) against the long way the engine took before them: the logarithm in full, F2XM1's series
// and the quotient 1/p. Bit for bit, on dense random Singles and where the short ways are
// closest to giving up: y next to an integer or half-way between two, b next to 1.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "runtime/numeric_soft.h"
#include "runtime/numeric_soft_primitives.h"

namespace veltra {
namespace {

namespace detail = numeric::soft::detail;
using numeric::soft::Extended;

const detail::Unpacked Two{detail::Class::Finite, false, 1, detail::IntegerBit};

// b^2 the long way: FYL2X in full, then 2^y with F2XM1's series and the division.
Extended squareTheLongWay(Single s) {
  detail::Unpacked b = detail::unpack(Extended(s));
  b.negative = false;
  return detail::powerOfTwo(detail::multiplyByLog2(Two, b));
}

::testing::AssertionResult sameSquare(Single s) {
  const Extended got = power(Extended(s), Extended::fromInteger(2));
  const Extended want = squareTheLongWay(s);
  if (got.signExponentBits == want.signExponentBits && got.significandBits == want.significandBits)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << s << " squared: got " << std::hex << got.signExponentBits << ":"
         << got.significandBits << ", the long way " << want.signExponentBits << ":"
         << want.significandBits;
}

Single singleFromBits(std::uint32_t bits) {
  return std::bit_cast<Single>(bits);
}

TEST(SoftwareEngineSquares, DenseRandomSinglesMatchTheLongWay) {
  // Half from the program's coordinates (|b| < 600), half from all finite nonzero Singles,
  // denormals among them.
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<Single> coordinate(-600.0f, 600.0f);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    Single s = coordinate(random);
    if (i % 2 != 0) s = singleFromBits(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(s) || s == 0) continue;
    const ::testing::AssertionResult same = sameSquare(s);
    if (!same && ++mismatches <= 5) ADD_FAILURE() << same.message();
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(SoftwareEngineSquares, WhereTheShortWaysAreClosestToGivingUp) {
  std::vector<Single> cases;
  // y = 2 log2 b next to an integer (b next to a power of two or to its square root times
  // sqrt 2) and half-way between two (b next to 2^(k/2 + 1/4)): f next to 0 or to -+1/2.
  for (int k = -140; k <= 127; ++k)
    for (const double point : {1.0, std::sqrt(2.0), std::pow(2.0, 0.25), std::pow(2.0, 0.75)}) {
      const Single centre = static_cast<Single>(std::ldexp(point, k));
      if (!std::isfinite(centre) || centre == 0) continue;
      Single below = centre, above = centre;
      for (int step = 0; step < 40; ++step) {
        cases.push_back(below);
        cases.push_back(above);
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, std::numeric_limits<Single>::infinity());
      }
    }
  // b next to 1, where y is tiny and its rounding finer than the logarithm's margin.
  for (std::uint32_t bits = 0x3F800000 - 4096; bits < 0x3F800000 + 4096; ++bits)
    cases.push_back(singleFromBits(bits));
  // The ends of the Single range.
  for (const std::uint32_t bits : {0x00000001u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu})
    cases.push_back(singleFromBits(bits));
  int mismatches = 0;
  for (const Single s : cases) {
    if (!std::isfinite(s) || s == 0) continue;
    for (const Single b : {s, -s}) {
      const ::testing::AssertionResult same = sameSquare(b);
      if (!same && ++mismatches <= 5) ADD_FAILURE() << same.message();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(SoftwareEngineSquares, TwoSquaresSideBySideAreEachTheSquareAlone) {
  // The interleaved pair of the distance's squares, on random pairs of coordinates (their
  // classes and errors are the element-step tests' business).
  std::mt19937_64 random(11);
  std::uniform_real_distribution<Single> coordinate(-600.0f, 600.0f);
  const Extended two = Extended::fromInteger(2);
  for (int i = 0; i < 20000; ++i) {
    const Single first = coordinate(random), second = coordinate(random);
    const numeric::soft::PowerPair both = numeric::soft::powersOfSingles(first, second, 2.0f);
    const Extended one = power(Extended(first), two), other = power(Extended(second), two);
    ASSERT_EQ(both.first.significandBits, one.significandBits) << first;
    ASSERT_EQ(both.first.signExponentBits, one.signExponentBits) << first;
    ASSERT_EQ(both.second.significandBits, other.significandBits) << second;
    ASSERT_EQ(both.second.signExponentBits, other.signExponentBits) << second;
  }
}

TEST(SoftwareEngineSquares, TheShortExponentialIsTakenAndGivesF2xm1sBits) {
  // For the program's coordinates the short way answers nearly always; where it answers, its
  // 2^|f| - 1 is F2XM1's, from the full logarithm as well as from its own.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<Single> coordinate(-600.0f, 600.0f);
  int answered = 0, asked = 0;
  for (int i = 0; i < 20000; ++i) {
    detail::Unpacked b = detail::unpack(Extended(coordinate(random)));
    b.negative = false;
    if (b.kind != detail::Class::Finite) continue;
    const detail::Logarithm log = detail::binaryLogarithm(b);
    const detail::Rounded y = detail::multiplyLogarithm(Two, log);
    const detail::NearestSplit split = detail::splitAtNearestInteger(y);
    if (split.f.kind == detail::Class::Zero) continue;
    ++asked;
    const auto quick = detail::squaresTwoToPowerMinusOne(
        b, {log.negative, log.exponent + 1, log.normalised & ~detail::u128{1}}, y, split);
    if (!quick) continue;
    ++answered;
    detail::Unpacked f = split.f;
    f.negative = false;
    const Extended want = detail::twoToPowerMinusOne(f);
    ASSERT_EQ(quick->fraction.significandBits, want.significandBits) << i;
    ASSERT_EQ(quick->fraction.signExponentBits, want.signExponentBits) << i;
  }
  EXPECT_GT(answered, asked - asked / 100) << answered << " of " << asked;
}

}  // namespace
}  // namespace veltra
