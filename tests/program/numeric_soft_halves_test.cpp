// The software engine's products, shifts and quotients in halves (its WebAssembly build), and
// its shortcuts for products and reciprocals, give the bits of the 128-bit arithmetic they stand
// in for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/numeric_soft.h"

namespace veltra {
namespace {

using numeric::soft::detail::u128;

// Words at the edges of the halves: carries between them, all ones, the top bit alone.
std::vector<std::uint64_t> edgeWords() {
  // Zero is in the list, so a caller that divides by these words must skip it. 0xFFFFFFFF and
  // 0x100000000 lie on either side of the 32-bit split.
  return {0,
          1,
          0xFFFFFFFF,
          0x100000000,
          0xFFFFFFFF00000000,
          0x8000000000000000,
          0x8000000000000001,
          0xC90FDAA22168C235,
          0xFFFFFFFFFFFFFFFE,
          ~std::uint64_t{0}};
}

// One operand is widened before the multiplication; a plain a * b would wrap to 64 bits and lose
// the high word under test.
void expectSameProduct(std::uint64_t a, std::uint64_t b) {
  EXPECT_TRUE(numeric::soft::detail::multiplyWideInHalves(a, b) == u128{a} * b)
      << std::hex << a << " * " << b;
}

// Needs d != 0 and the high word of n below d, so that the quotient fits in 64 bits. With n = 2^64
// and d = 1 the cast of n / d would cut 2^64 to 0 and the comparison would mean nothing.
void expectSameQuotient(u128 n, std::uint64_t d) {
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = numeric::soft::detail::divideWideInHalves(n, d, remainder);
  EXPECT_EQ(quotient, static_cast<std::uint64_t>(n / d))
      << std::hex << static_cast<std::uint64_t>(n >> 64) << ":" << static_cast<std::uint64_t>(n)
      << " / " << d;
  EXPECT_EQ(remainder, static_cast<std::uint64_t>(n % d));
}

TEST(SoftwareEngineHalves, ProductsMatchTheWideProduct) {
  // Ordered pairs, so unequal operands are tried both ways round.
  for (const std::uint64_t a : edgeWords())
    for (const std::uint64_t b : edgeWords()) expectSameProduct(a, b);
  std::mt19937_64 random(11);
  for (int n = 0; n < 20000; ++n) expectSameProduct(random(), random());
}

TEST(SoftwareEngineHalves, LeftShiftsMatchTheWideShift) {
  // The counts stop at 127 because shifting a 128-bit value by 128 is undefined. The same rule for
  // 64-bit words makes 0 and 64 the delicate counts for code working in halves.
  for (const std::uint64_t high : edgeWords())
    for (const std::uint64_t low : edgeWords())
      for (int n = 0; n < 128; ++n) {
        const u128 v = (u128{high} << 64) | low;
        EXPECT_TRUE(numeric::soft::detail::shiftLeftInHalves(v, n) == v << n) << n;
      }
}

TEST(SoftwareEngineHalves, RightShiftsMatchTheWideShift) {
  for (const std::uint64_t high : edgeWords())
    for (const std::uint64_t low : edgeWords())
      for (int n = 0; n < 128; ++n) {
        // The value is unsigned, so zeros must come in from the left even when the top bit is set.
        const u128 v = (u128{high} << 64) | low;
        EXPECT_TRUE(numeric::soft::detail::shiftRightInHalves(v, n) == v >> n) << n;
      }
}

TEST(SoftwareEngineHalves, StickyRightShiftKeepsEveryDroppedBit) {
  using numeric::soft::detail::shiftRightJam;
  const u128 top = u128{1} << 127;
  struct Case {
    u128 v;
    std::int64_t drop;
    u128 expected;
  };
  // The expected value is v >> drop with its lowest bit set if a 1 was dropped. A drop of zero or
  // less leaves v alone, and one of 128 or more leaves just 0 or 1. The bit is ORed in, not added:
  // (3 << 64) | 1 dropped by 65 is already 1 and stays 1.
  const Case cases[] = {{top | 1, 0, top | 1},
                        {top | 1, -3, top | 1},
                        {top | 1, 1, (top >> 1) | 1},
                        {top | 4, 1, (top >> 1) | 2},
                        {top, 64, u128{1} << 63},
                        {top | 1, 64, (u128{1} << 63) | 1},
                        {top, 127, 1},
                        {top | (u128{1} << 126), 127, 1},
                        {u128{1} << 126, 127, 1},
                        {top, 128, 1},
                        {1, 200, 1},
                        {0, 200, 0},
                        {(u128{3} << 64) | 1, 65, 1}};
  for (const Case& c : cases) EXPECT_TRUE(shiftRightJam(c.v, c.drop) == c.expected) << c.drop;
}

TEST(SoftwareEngineHalves, ReciprocalByProductsIsTheDividedOne) {
  using numeric::soft::detail::divisorReciprocal;
  using numeric::soft::detail::divisorReciprocalByProducts;
  std::vector<std::uint64_t> divisors;
  for (const std::uint64_t w : edgeWords())
    for (const std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1} << 55})
      divisors.push_back((w | (std::uint64_t{1} << 63)) - step);  // at the seeds' steps too
  std::mt19937_64 random(17);
  for (int n = 0; n < 20000; ++n) divisors.push_back(random() | (std::uint64_t{1} << 63));
  // Taking a step off can clear the top bit: 0 gives 2^63, and 2^63 - 1 is no longer normalised.
  for (const std::uint64_t d : divisors)
    if ((d >> 63) != 0) {  // normalised divisors only
      EXPECT_EQ(divisorReciprocalByProducts(d), divisorReciprocal(d)) << std::hex << d;
    }
}

TEST(SoftwareEngineHalves, ShiftedProductsMatchTheFullProduct) {
  using numeric::soft::detail::mulHigh;
  using numeric::soft::detail::mulHighShifted;
  for (const std::uint64_t t : edgeWords())
    for (const std::uint64_t high : edgeWords())
      for (const std::uint64_t low : edgeWords()) {
        const u128 b = (u128{high} << 64) | low;
        // At k = 64 t fills the high word exactly; a larger shift could push its top bits out of
        // the 128.
        for (int k = 0; k <= 64; ++k)
          EXPECT_TRUE(mulHighShifted(t, k, b) == mulHigh(u128{t} << k, b)) << k;
      }
}

TEST(SoftwareEngineHalves, QuotientsMatchTheWideQuotient) {
  // Every divisor with every dividend whose high word is below it: the top dividend, the
  // dividends one short of a multiple, and small ones.
  for (const std::uint64_t d : edgeWords()) {
    if (d == 0) continue;
    for (const std::uint64_t low : edgeWords()) {
      expectSameQuotient(low, d);
      // With low all ones this is d * 2^64 - 1, giving the largest quotient, 2^64 - 1, and the
      // largest remainder, d - 1.
      expectSameQuotient((u128{d - 1} << 64) | low, d);
    }
    // An exact multiple: the remainder must come out as 0.
    expectSameQuotient(u128{d} * (d >> 1), d);
    // This is d * d - 1, so quotient and remainder are both d - 1.
    expectSameQuotient(u128{d} * (d - 1) + (d - 1), d);
  }
  std::mt19937_64 random(13);
  for (int n = 0; n < 20000; ++n) {
    // The shift varies the divisor's length down to a single bit and can leave zero, hence the
    // test below.
    const std::uint64_t d = random() >> (n % 64);  // normalised and not
    if (d == 0) continue;
    // The modulo keeps the high word below d, as expectSameQuotient requires.
    const std::uint64_t high = random() % d;
    expectSameQuotient((u128{high} << 64) | random(), d);
  }
}

}  // namespace
}  // namespace veltra
