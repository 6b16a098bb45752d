// The software engine on its own, on any host: the rules at the edges (rounding, stores,
// conversions, comparison, the error cases, the power table), the emulated x87 primitives
// against a 113-bit reference (correctly rounded to 64 bits), and pinned digests of its results
// over generated operands, so that a host without the x87 shows it gives the very bits that
// were checked against the x87 on an x86 host (engine_differential_test).
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "runtime/numeric.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::bitsOf;
using testing::errorOf;
using testing::sameBits;

using numeric::Comparison;
using X = numeric::soft::Extended;
namespace detail = numeric::soft::detail;

constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
constexpr int Bias = 16383;

// 2^n as an Extended; n within the normal range.
X twoTo(int n) {
  return X::fromBits(static_cast<std::uint16_t>(Bias + n), IntegerBit);
}
X integer(std::int32_t n) {
  return X::fromInteger(n);
}
X single(Single s) {
  return X(s);
}
X operator-(X x) {
  return X::fromBits(static_cast<std::uint16_t>(x.signExponent() ^ 0x8000), x.significand());
}
const X Infinity = X::fromBits(0x7FFF, IntegerBit);
const X NotANumber = X::fromBits(0x7FFF, 0xC000000000000000);
const X Denormal = X::fromBits(0, 12345);
const X Largest = X::fromBits(0x7FFE, ~std::uint64_t{0});

// --- Loads, stores and conversions ------------------------------------------------------------

TEST(NumericSoftLoad, SinglesAndIntegersEnterExactly) {
  EXPECT_TRUE(sameBits(single(1.0f), X::fromBits(Bias, IntegerBit)));
  EXPECT_TRUE(sameBits(single(-0.0f), X::fromBits(0x8000, 0)));
  // The smallest Single denormal, 2^-149, is a normal Extended.
  EXPECT_TRUE(sameBits(single(std::numeric_limits<Single>::denorm_min()), twoTo(-149)));
  EXPECT_TRUE(sameBits(single(12.56f), X::fromBits(Bias + 3, 0xC8F5C30000000000)));
  EXPECT_TRUE(sameBits(integer(-2147483647 - 1), X::fromBits(0x8000 | (Bias + 31), IntegerBit)));
  EXPECT_TRUE(sameBits(integer(0), X::fromBits(0, 0)));
  EXPECT_TRUE(sameBits(integer(90), X::fromBits(Bias + 6, 0xB400000000000000)));
}

TEST(NumericSoftRounding, ToInt16TiesToEvenAndTestsTheRoundedInteger) {
  struct Case {
    Single value;
    std::int16_t expected;
    std::uint16_t error;
  };
  const Case cases[] = {{0.5f, 0, 0},          {-0.5f, 0, 0},          {1.5f, 2, 0},
                        {2.5f, 2, 0},          {3.5f, 4, 0},           {-2.5f, -2, 0},
                        {32767.49f, 32767, 0}, {-32768.5f, -32768, 0}, {90.0f, 90, 0},
                        {32767.5f, 0, 6},      {-32768.51f, 0, 6},     {1e10f, 0, 6}};
  for (const Case& c : cases) {
    std::int16_t result = 0;
    EXPECT_EQ(errorOf([&] { result = roundToInt16(single(c.value)); }), c.error) << c.value;
    if (c.error == 0) {
      EXPECT_EQ(result, c.expected) << c.value;
    }
  }
  EXPECT_EQ(errorOf([] { roundToInt16(NotANumber); }), Overflow);
  EXPECT_EQ(errorOf([] { roundToInt16(Infinity); }), Overflow);
  EXPECT_EQ(roundToInt16(Denormal), 0);
}

TEST(NumericSoftRounding, ToInt32TiesToEvenAndTestsTheRoundedInteger) {
  EXPECT_EQ(roundToInt32(single(289.5f)), 290);
  EXPECT_EQ(roundToInt32(single(292.5f)), 292);
  EXPECT_EQ(roundToInt32(integer(-2147483647 - 1) - single(0.5f)), -2147483647 - 1);
  EXPECT_EQ(errorOf([] { roundToInt32(integer(2147483647) + single(0.5f)); }), Overflow);
  EXPECT_EQ(errorOf([] { roundToInt32(twoTo(62)); }), Overflow);
}

TEST(NumericSoftStore, AnExpressionIsRoundedOnlyWhenStored) {
  EXPECT_EQ(storeSingle(single(16777216.0f) + single(1.0f) + single(1.0f)), 16777218.0f);
  const Single once = storeSingle(single(16777216.0f) + single(1.0f));
  EXPECT_EQ(storeSingle(single(once) + single(1.0f)), 16777216.0f);
  const X r = integer(6989252) / integer(16777216);
  EXPECT_EQ(storeSingle(r * single(200.0f) + single(300.0f)), 383.3183898925781f);
}

TEST(NumericSoftStore, TiesToEvenWithoutDoubleRounding) {
  const X one = single(1.0f);
  EXPECT_EQ(storeSingle(one + twoTo(-24)), 1.0f);                          // a tie: even
  EXPECT_EQ(storeSingle(one + twoTo(-24) + twoTo(-60)), 1.0f + 0x1p-23f);  // above the tie
  EXPECT_EQ(storeSingle(one + twoTo(-23) + twoTo(-24)), 1.0f + 0x1p-22f);  // a tie: even, up
  // Denormal results, rounded once from the exact value, ties to even.
  EXPECT_EQ(bitsOf(storeSingle(twoTo(-150))), 0u);
  EXPECT_EQ(bitsOf(storeSingle(twoTo(-150) + twoTo(-200))), 1u);
  EXPECT_EQ(bitsOf(storeSingle(single(3.0f) * twoTo(-150))), 2u);
  // -(2^23 - 1/2) units of 2^-149: the tie goes to the even 2^23 units, the smallest normal.
  EXPECT_EQ(bitsOf(storeSingle(-single(0x1p-126f) + twoTo(-150))), 0x80800000u);
}

TEST(NumericSoftStore, OverflowIsErrorSixAndUnderflowIsSilent) {
  const X big = single(1e30f);
  EXPECT_EQ(errorOf([&] { storeSingle(big * big); }), Overflow);
  // Past the largest Single by less than half its unit: the largest; by half: the tie goes to
  // the even 2^128, beyond the range.
  EXPECT_EQ(storeSingle(single(0x1.fffffep127f) + twoTo(102)), 0x1.fffffep127f);
  EXPECT_EQ(errorOf([&] { storeSingle(single(0x1.fffffep127f) + twoTo(103)); }), Overflow);
  const X small = single(1e-30f);
  EXPECT_EQ(bitsOf(storeSingle(small * small)), 0u);
  EXPECT_EQ(bitsOf(storeSingle(-small * small)), 0x80000000u);
  EXPECT_EQ(errorOf([] { storeSingle(Infinity); }), Overflow);
  EXPECT_EQ(errorOf([] { storeSingle(NotANumber); }), Overflow);
}

// --- Comparison and the arithmetic errors ------------------------------------------------------

TEST(NumericSoftCompare, ExactThreeWayWithSignedZerosEqual) {
  struct Case {
    X left, right;
    Comparison expected;
  };
  const X twelve56 = integer(1256) / integer(100);  // 12.56 to 64 bits, below the Single 12.56
  const Case cases[] = {
      {single(0.0f), single(-0.0f), Comparison::Equal},
      {single(12.56f), twelve56, Comparison::Greater},
      {single(12.56f), single(12.5600004196167f), Comparison::Equal},
      {single(-1.0f), single(-2.0f), Comparison::Greater},
      {Denormal, single(0.0f), Comparison::Greater},
      {-Infinity, -Largest, Comparison::Less},
      {integer(91), single(90.0f), Comparison::Greater},
  };
  for (const Case& c : cases) EXPECT_EQ(compareValues(c.left, c.right), c.expected);
  EXPECT_EQ(errorOf([] { compareValues(NotANumber, single(1.0f)); }), Overflow);
}

TEST(NumericSoftArithmetic, ErrorsOfTheFourOperations) {
  const X one = single(1.0f), zero = single(0.0f);
  EXPECT_EQ(errorOf([&] { return one / zero; }), DivisionByZero);
  EXPECT_EQ(errorOf([&] { return Denormal / zero; }), DivisionByZero);
  EXPECT_EQ(errorOf([&] { return zero / zero; }), Overflow);
  EXPECT_EQ(errorOf([&] { return Infinity / zero; }), Overflow);
  EXPECT_EQ(errorOf([&] { return NotANumber + one; }), Overflow);
  EXPECT_EQ(errorOf([&] { return Infinity - Infinity; }), Overflow);
  EXPECT_EQ(errorOf([&] { return Largest * single(2.0f); }), Overflow);
  EXPECT_EQ(errorOf([&] { return Largest + Largest; }), Overflow);
  EXPECT_TRUE(sameBits(one / Infinity, zero));
  EXPECT_TRUE(sameBits(-one / Infinity, -zero));
  EXPECT_TRUE(sameBits(one - one, zero));  // +0 when rounding to nearest
  EXPECT_TRUE(sameBits(-zero + -zero, -zero));
  // Gradual underflow: the smallest normal halved is a denormal, exactly.
  EXPECT_TRUE(sameBits(twoTo(-16382) * single(0.5f), X::fromBits(0, std::uint64_t{1} << 62)));
}

// The division by a constant divisor's reciprocal (used where the divisor is known when
// compiling) against the plain 128-bit quotient, at random and at the edges.
TEST(NumericSoftArithmetic, DivisionByReciprocalIsExact) {
  using u128 = unsigned __int128;
  std::mt19937_64 rng(18);
  const auto check = [](u128 n, std::uint64_t d) {
    const auto v = static_cast<std::uint64_t>(((u128{~d} << 64) | ~std::uint64_t{0}) / d);
    std::uint64_t rest;
    const std::uint64_t q = detail::divideByReciprocal(n, d, v, rest);
    ASSERT_EQ(q, static_cast<std::uint64_t>(n / d))
        << std::hex << static_cast<std::uint64_t>(n >> 64) << ":" << static_cast<std::uint64_t>(n)
        << " / " << d;
    ASSERT_EQ(rest, static_cast<std::uint64_t>(n % d));
  };
  for (const std::uint64_t d :
       {IntegerBit, IntegerBit + 1, ~std::uint64_t{0}, 0xA000000000000000u}) {
    check((u128{d - 1} << 64) | ~std::uint64_t{0}, d);
    check(u128{d - 1} << 64, d);
    check(0, d);
    check(d, d);
  }
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t d = rng() | IntegerBit;
    const std::uint64_t high = rng() % d;
    check((u128{high} << 64) | rng(), d);
  }
}

TEST(NumericSoftSquareRoot, IeeeRootAndErrors) {
  EXPECT_TRUE(sameBits(squareRoot(single(900.0f)), single(30.0f)));
  EXPECT_TRUE(sameBits(squareRoot(single(-0.0f)), single(-0.0f)));
  EXPECT_TRUE(
      sameBits(squareRoot(X::fromBits(0, std::uint64_t{1} << 45)), twoTo(-8200)));  // of 2^-16400
  EXPECT_TRUE(sameBits(squareRoot(Infinity), Infinity));
  EXPECT_EQ(errorOf([] { squareRoot(single(-1.0f)); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { squareRoot(-Denormal); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { squareRoot(NotANumber); }), Overflow);
  // sqrt 2 correctly rounded: 0xB504F333F9DE6484 (the next bits are 597D89B3...).
  EXPECT_TRUE(sameBits(squareRoot(single(2.0f)), X::fromBits(Bias, 0xB504F333F9DE6484)));
}

// --- Elementary functions: their rules
// ------------------------------------------------------------

TEST(NumericSoftSineCosine, ZeroDenormalAndRefusedArguments) {
  EXPECT_TRUE(sameBits(sine(single(-0.0f)), single(-0.0f)));
  EXPECT_TRUE(sameBits(cosine(single(-0.0f)), single(1.0f)));
  EXPECT_TRUE(sameBits(sine(-Denormal), -Denormal));
  EXPECT_TRUE(sameBits(cosine(Denormal), single(1.0f)));
  EXPECT_EQ(errorOf([] { sine(twoTo(31)); }), 0);
  EXPECT_EQ(errorOf([] { sine(single(2147483648.0f + 256.0f)); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { cosine(-Infinity); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { cosine(NotANumber); }), IllegalFunctionCall);
}

TEST(NumericSoftSineCosine, SineIsOddAndCosineEvenBitForBit) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 2000; ++i) {
    const X x = X::fromBits(static_cast<std::uint16_t>(Bias - 30 + rng() % 61), rng() | IntegerBit);
    EXPECT_TRUE(sameBits(sine(-x), -sine(x)));
    EXPECT_TRUE(sameBits(cosine(-x), cosine(x)));
  }
  EXPECT_EQ(storeSingle(sine(single(30.0f) / single(5.0f))), -0.2794155f);
}

TEST(NumericSoftPower, TableOfCases) {
  const X zero = single(0.0f), one = single(1.0f), two = single(2.0f);
  struct Case {
    X base, exponent;
    std::uint16_t error;
    Single stored;  // the result stored, where there is one
  };
  const Case cases[] = {
      {zero, two, 0, 0.0f},  // zero base, positive exponent: +0
      {single(-0.0f), two, 0, 0.0f},
      {single(5.0f), zero, 0, 1.0f},  // any finite base, zero exponent: 1
      {zero, zero, 0, 1.0f},
      {single(7.0f), Denormal, 0, 1.0f},  // a denormal operand counts as zero
      {Denormal, two, 0, 0.0f},
      {single(-2.0f), single(3.0f), 0, -8.0f},
      {single(3.0f), two, 0, 9.0f},
      {single(-3.0f), two, 0, 9.0f},
      {single(-1.0f), single(7.0f), 0, -1.0f},
      {single(-8.0f), one / single(3.0f), IllegalFunctionCall, 0},
      {single(-2.0f), twoTo(64), IllegalFunctionCall, 0},  // 2^64: too big to be odd or even
      {zero, -one, IllegalFunctionCall, 0},
      {two, single(-40000.0f), 0, 0.0f},
      {single(-2.0f), single(-40001.0f), 0, 0.0f},  // +0 whatever the base's sign
      {two, single(40000.0f), Overflow, 0},
      {two, single(-16445.0f), 0, 0.0f},  // a denormal Extended, stored as 0
      {NotANumber, one, IllegalFunctionCall, 0},
      {one, NotANumber, IllegalFunctionCall, 0},
      {-Infinity, two, IllegalFunctionCall, 0},
      {single(-2.0f), Infinity, IllegalFunctionCall, 0},
      {Infinity, zero, IllegalFunctionCall, 0},
      {zero, Infinity, 0, 0.0f},
      {zero, -Infinity, IllegalFunctionCall, 0},
      {two, -Infinity, 0, 0.0f},
      {Infinity, -one, 0, 0.0f},
      {two, Infinity, Overflow, 0},
      {Infinity, one, Overflow, 0},
  };
  for (const Case& c : cases) {
    X result;
    EXPECT_EQ(errorOf([&] { result = power(c.base, c.exponent); }), c.error)
        << storeSingle(c.base) << " ^ " << storeSingle(c.exponent);
    if (c.error == 0) {
      EXPECT_EQ(bitsOf(storeSingle(result)), bitsOf(c.stored));
    }
  }
  EXPECT_TRUE(sameBits(power(zero, two), zero));
  EXPECT_TRUE(sameBits(power(two, single(10.0f)), single(1024.0f)));  // exact: y = 10, f = 0
}

// --- The emulated primitives against a 113-bit reference -----------------------------------------

#if defined(__x86_64__) || defined(__i386__)
using Quad = __float128;
#else
using Quad = long double;  // IEEE binary128 on aarch64 Linux
static_assert(std::numeric_limits<long double>::digits == 113);
#endif

Quad power2(int n) {
  Quad result = 1, base = n >= 0 ? 2 : 0.5;
  for (unsigned k = static_cast<unsigned>(n >= 0 ? n : -n); k != 0; k >>= 1) {
    if ((k & 1) != 0) result *= base;
    base *= base;
  }
  return result;
}
Quad quadOf(X x) {
  const int field = x.signExponent() & 0x7FFF;
  const Quad magnitude =
      static_cast<Quad>(x.significand()) * power2((field == 0 ? 1 : field) - Bias - 63);
  return (x.signExponent() & 0x8000) != 0 ? -magnitude : magnitude;
}
// |x - reference| in units of the last place of x's 64-bit significand.
double ulpsFrom(X x, Quad reference) {
  const int field = x.signExponent() & 0x7FFF;
  const Quad difference = quadOf(x) - reference;
  return static_cast<double>((difference < 0 ? -difference : difference) /
                             power2(field - Bias - 63));
}

Quad tangentReference(Quad t) {
  Quad sine = t, cosine = 1, sTerm = t, cTerm = 1;
  for (int n = 1; n < 40; ++n) {
    sTerm = -sTerm * t * t / ((2 * n) * (2 * n + 1));
    cTerm = -cTerm * t * t / ((2 * n - 1) * (2 * n));
    sine += sTerm;
    cosine += cTerm;
  }
  return sine / cosine;
}
Quad atanhSeries(Quad u) {  // atanh u for |u| <= 1/3
  Quad power = u, sum = u;
  for (int n = 1; n < 60; ++n) {
    power *= u * u;
    sum += power / (2 * n + 1);
  }
  return sum;
}
const Quad Ln2 = 2 * atanhSeries(Quad(1) / 3);
// log2 of m * 2^e, m in [3/4, 3/2).
Quad log2Reference(Quad m, int e) {
  return e + 2 * atanhSeries((m - 1) / (m + 1)) / Ln2;
}
Quad exp2m1Reference(Quad f) {
  const Quad w = f * Ln2;
  Quad term = w, sum = w;
  for (int n = 2; n < 60; ++n) {
    term = term * w / n;
    sum += term;
  }
  return sum;
}

// Correctly rounded: within half a unit of the reference (whose error is some 2^-48 units).
constexpr double CorrectlyRounded = 0.5 + 1e-9;

TEST(NumericSoftPrimitives, TangentIsCorrectlyRounded) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t r = rng() % 0xC90FDAA22168C236;  // up to the 64-bit pi/4 itself
    r >>= (i % 4 == 0) ? rng() % 64 : 0;
    if (r == 0) continue;
    const int shift = std::countl_zero(r);
    const detail::Unpacked angle{detail::Class::Finite, false, -1 - shift, r << shift};
    const X t = detail::tangent(angle);
    const Quad exact = tangentReference(static_cast<Quad>(r) * power2(-64));
    ASSERT_LE(ulpsFrom(t, exact), CorrectlyRounded) << std::hex << r;
  }
}

TEST(NumericSoftPrimitives, LogarithmProductIsCorrectlyRounded) {
  std::mt19937_64 rng(14);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t sig = rng() | IntegerBit;
    // Bases spread over the range, and bases within a hair of 1 on either side.
    int exponent = static_cast<int>(rng() % 64) - 32;
    std::uint64_t bs = sig;
    if (i % 5 == 0) {
      exponent = 0;
      bs = IntegerBit | (sig >> (20 + rng() % 44));
    } else if (i % 5 == 1) {
      exponent = -1;
      bs = ~std::uint64_t{0} - (sig >> (20 + rng() % 44));
    }
    const detail::Unpacked base{detail::Class::Finite, false, exponent, bs};
    const std::uint64_t es = (i % 2 == 0) ? IntegerBit : (rng() | IntegerBit);
    const int ee = static_cast<int>(rng() % 8) - 3;
    const detail::Unpacked e{detail::Class::Finite, (rng() & 1) != 0, ee, es};
    const X y = detail::packExtended(detail::multiplyByLog2(e, base));
    Quad m = static_cast<Quad>(bs) * power2(-63);
    int whole = exponent;
    if (m >= Quad(1.5)) {
      m /= 2;
      ++whole;
    }
    const Quad exact =
        (e.negative ? -1 : 1) * static_cast<Quad>(es) * power2(ee - 63) * log2Reference(m, whole);
    ASSERT_LE(ulpsFrom(y, exact), CorrectlyRounded) << std::hex << bs << " " << exponent;
  }
}

TEST(NumericSoftPrimitives, PowerOfTwoMinusOneIsCorrectlyRounded) {
  std::mt19937_64 rng(15);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t sig = rng() | IntegerBit;
    const int exponent = -2 - static_cast<int>((i % 3 == 0) ? rng() % 80 : rng() % 14);
    const detail::Unpacked f{detail::Class::Finite, false, exponent, sig};
    const X p = detail::twoToPowerMinusOne(f);
    const Quad exact = exp2m1Reference(static_cast<Quad>(sig) * power2(exponent - 63));
    ASSERT_LE(ulpsFrom(p, exact), CorrectlyRounded) << std::hex << sig << " " << exponent;
  }
  // 1/2 itself: sqrt 2 - 1.
  const detail::Unpacked half{detail::Class::Finite, false, -1, IntegerBit};
  EXPECT_LE(ulpsFrom(detail::twoToPowerMinusOne(half), exp2m1Reference(Quad(0.5))),
            CorrectlyRounded);
}

// --- The same bits on every host
// ------------------------------------------------------------------ Digests of the engine's
// results and errors over generated operands (the generator uses only the raw words of mt19937_64,
// which the standard fixes). The digests were taken on an x86 host, where the arithmetic of the
// same operands is also compared with the hardware engine bit for bit here; the elementary
// functions there differ from the x87 only in last bits, as engine_differential_test measures. A
// change to the generator changes the digests.

struct Digest {
  std::uint64_t value = 0xCBF29CE484222325;  // FNV-1a
  void addWord(std::uint64_t w) {
    for (int i = 0; i < 8; ++i) value = (value ^ ((w >> (8 * i)) & 0xFF)) * 0x100000001B3;
  }
  template <class F>
  void add(F&& call) {
    try {
      addWord(call());
    } catch (const ProgramEnd& end) {
      addWord(0xE000 + end.errorCode);
    }
  }
};

std::uint64_t wordOf(X x) {
  return x.significand() ^ (std::uint64_t{x.signExponent()} << 48) ^ x.signExponent();
}

// An operand: exponents around 1, at the Single and integer range edges, at the ends of the
// Extended range, zeros, denormals, infinities and NaNs; significands random, runs, all ones.
X generatedOperand(std::mt19937_64& rng) {
  static constexpr int Edges[] = {-150, -149, -127, -126, 126, 127, 128, 14, 15, 30, 31, 63, 64};
  int field;
  switch (rng() % 8) {
    case 0:
    case 1:
    case 2:
      field = Bias - 12 + static_cast<int>(rng() % 25);
      break;
    case 3:
      field = Bias + Edges[rng() % 13] + static_cast<int>(rng() % 3) - 1;
      break;
    case 4:
      field = static_cast<int>(rng() % 3);
      break;
    case 5:
      field = 0x7FFE - static_cast<int>(rng() % 3);
      break;
    case 6:
      field = (rng() % 16 == 0) ? 0x7FFF : Bias + static_cast<int>(rng() % 9) - 4;
      break;
    default:
      field = 1 + static_cast<int>(rng() % 0x7FFE);
      break;
  }
  std::uint64_t sig;
  switch (rng() % 4) {
    case 0:
      sig = ~std::uint64_t{0} << (rng() % 40);
      break;
    case 1:
      sig = IntegerBit | (rng() << 40);
      break;
    default:
      sig = IntegerBit | rng();
      break;
  }
  if (field == 0) sig >>= rng() % 64;
  if (field == 0x7FFF) sig = (rng() & 1) != 0 ? IntegerBit : IntegerBit | (rng() >> 2) | 1;
  return X::fromBits(static_cast<std::uint16_t>(((rng() & 1) << 15) | field), sig);
}

TEST(NumericSoftEveryHost, ArithmeticDigest) {
  std::mt19937_64 rng(16);
  Digest d;
  for (int i = 0; i < 40000; ++i) {
    const X a = generatedOperand(rng), b = (rng() % 4 == 0) ? -a : generatedOperand(rng);
    d.add([&] { return wordOf(a + b); });
    d.add([&] { return wordOf(a - b); });
    d.add([&] { return wordOf(a * b); });
    d.add([&] { return wordOf(a / b); });
    d.add([&] { return wordOf(squareRoot(a)); });
    d.add([&] { return std::uint64_t{bitsOf(storeSingle(a))}; });
    d.add([&] { return static_cast<std::uint64_t>(roundToInt16(a)); });
    d.add([&] { return static_cast<std::uint64_t>(roundToInt32(a)); });
    d.add([&] { return static_cast<std::uint64_t>(compareValues(a, b)); });
#ifdef VELTRA_HAS_X87
    using H = numeric::x87::Extended;
    const H ha = H::fromBits(a.signExponent(), a.significand());
    const H hb = H::fromBits(b.signExponent(), b.significand());
    const auto same = [&](auto soft, auto hard) {
      Digest s, h;
      s.add(soft);
      h.add(hard);
      EXPECT_EQ(s.value, h.value) << std::hex << a.signExponent() << ":" << a.significand() << " "
                                  << b.signExponent() << ":" << b.significand();
    };
    const auto word = [](H x) {
      return x.significand() ^ (std::uint64_t{x.signExponent()} << 48) ^ x.signExponent();
    };
    same([&] { return wordOf(a + b); }, [&] { return word(ha + hb); });
    same([&] { return wordOf(a * b); }, [&] { return word(ha * hb); });
    same([&] { return wordOf(a / b); }, [&] { return word(ha / hb); });
    same([&] { return wordOf(squareRoot(a)); }, [&] { return word(squareRoot(ha)); });
    same([&] { return std::uint64_t{bitsOf(storeSingle(a))}; },
         [&] { return std::uint64_t{bitsOf(storeSingle(ha))}; });
#endif
  }
  EXPECT_EQ(d.value, 0x2be24dab1a7edb71u) << "digest 0x" << std::hex << d.value;
}

TEST(NumericSoftEveryHost, ElementaryFunctionDigest) {
  std::mt19937_64 rng(17);
  Digest sines, powers;
  // Each draw in its own statement: the order of a call's arguments is unspecified.
  const auto moderate = [&](int low, int span, bool signed_) {
    const std::uint64_t sign = signed_ ? (rng() & 1) << 15 : 0;
    const std::uint64_t field = static_cast<std::uint64_t>(Bias + low) + rng() % span;
    const std::uint64_t sig = rng() | IntegerBit;
    return X::fromBits(static_cast<std::uint16_t>(sign | field), sig);
  };
  for (int i = 0; i < 20000; ++i) {
    const X angle = (rng() % 4 == 0) ? generatedOperand(rng) : moderate(-8, 13, false);
    sines.add([&] { return wordOf(sine(angle)); });
    sines.add([&] { return wordOf(cosine(angle)); });
    const X base = (rng() % 4 == 0) ? generatedOperand(rng) : moderate(-10, 20, true);
    X exponent = single(2.0f);
    if (rng() % 2 == 0)
      exponent = (rng() % 2 == 0) ? integer(static_cast<std::int32_t>(rng() % 41) - 20)
                                  : generatedOperand(rng);
    powers.add([&] { return wordOf(power(base, exponent)); });
  }
  EXPECT_EQ(sines.value, 0x8cbf38c6d4a52660u)
      << "sine and cosine digest 0x" << std::hex << sines.value;
  EXPECT_EQ(powers.value, 0x6293913b31c5c6a8u) << "power digest 0x" << std::hex << powers.value;
}

}  // namespace
}  // namespace veltra

namespace veltra {
namespace {

// The tangent pair of the latest magnitude is kept for the next call: no result may depend on
// what was called before.
TEST(NumericSoftSineCosine, ResultsDoNotDependOnTheCallsBefore) {
  const auto same = [](X a, X b) {
    return a.significand() == b.significand() && a.signExponent() == b.signExponent();
  };
  for (float f = 0.2f; f < 31.0f; f += 0.0731f) {
    const X x(f), minusX(-f), other(f + 1.0f);
    sine(other);
    const X s = sine(x);
    cosine(other);
    const X c = cosine(x);
    const struct {
      bool firstCosine;
      X first;
      bool secondCosine;
      X second;
      X expected;
    } orders[] = {
        {true, x, false, x, s}, {false, x, true, x, c},      {false, x, false, x, s},
        {true, x, true, x, c},  {true, minusX, false, x, s}, {false, minusX, true, x, c},
    };
    for (const auto& o : orders) {
      o.firstCosine ? cosine(o.first) : sine(o.first);
      const X result = o.secondCosine ? cosine(o.second) : sine(o.second);
      ASSERT_TRUE(same(result, o.expected)) << f << (o.secondCosine ? " cosine" : " sine");
    }
  }
  // A kept magnitude does not leak into the arguments outside the reduction.
  cosine(X(0.5f));
  EXPECT_TRUE(same(sine(X(-0.0f)), X(-0.0f)));
  EXPECT_TRUE(same(cosine(X(0.0f)), X(1.0f)));
}

}  // namespace
}  // namespace veltra
