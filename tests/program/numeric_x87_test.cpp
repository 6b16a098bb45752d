// The hardware engine: rounding, stores, conversions, comparison, the arithmetic errors and
// the elementary functions, these last checked against a 113-bit reference.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "runtime/numeric.h"
#include "tests/support/test_support.h"

#ifdef VELTRA_HAS_X87

namespace veltra {
namespace {

using testing::bitsOf;
using testing::errorOf;
using testing::sameBits;

using numeric::Comparison;
using X = numeric::x87::Extended;
using Quad = __float128;

X ext(long double v) {
  return X::fromLongDouble(v);
}

constexpr long double Infinity = std::numeric_limits<long double>::infinity();
constexpr long double NotANumber = std::numeric_limits<long double>::quiet_NaN();
constexpr long double Denormal = std::numeric_limits<long double>::denorm_min() * 12345;

// --- Rounding to integers -----------------------------------------------------------------

TEST(NumericX87Rounding, ToInt16TiesToEvenAndTestsTheRoundedInteger) {
  const struct {
    Single value;
    std::int16_t expected;
  } cases[] = {{0.5f, 0},           {-0.5f, 0},  {1.5f, 2},          {2.5f, 2},
               {3.5f, 4},           {-2.5f, -2}, {32767.49f, 32767}, {-32768.5f, -32768},
               {-32767.5f, -32768}, {90.0f, 90}, {9.0f, 9}};
  for (const auto& c : cases) EXPECT_EQ(roundToInt16(X(c.value)), c.expected) << c.value;
  for (const long double bad : {32767.5L, -32768.51L, 40000.0L, Infinity, -Infinity, NotANumber})
    EXPECT_EQ(errorOf([&] { roundToInt16(ext(bad)); }), Overflow) << bad;
}

TEST(NumericX87Rounding, ToInt32TiesToEvenAndTestsTheRoundedInteger) {
  const struct {
    long double value;
    std::int32_t expected;
  } cases[] = {{289.5L, 290},
               {292.5L, 292},
               {-292.5L, -292},
               {2147483647.49L, 2147483647},
               {-2147483648.5L, -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(roundToInt32(ext(c.value)), c.expected) << c.value;
  for (const long double bad : {2147483647.5L, -2147483648.51L, 1e19L, Infinity, NotANumber})
    EXPECT_EQ(errorOf([&] { roundToInt32(ext(bad)); }), Overflow) << bad;
}

// --- Expressions rounded once, and the store to a Single -----------------------------------

TEST(NumericX87Store, AnExpressionIsRoundedOnlyWhenStored) {
  const X one(1.0f), big(16777216.0f);
  EXPECT_EQ(storeSingle(big + one + one), 16777218.0f);
  EXPECT_EQ(storeSingle(X(storeSingle(X(storeSingle(big + one)) + one))), 16777216.0f);

  const Single r = storeSingle(X::fromInteger(6989252) / X::fromInteger(16777216));
  EXPECT_EQ(r, 0.4165918827056885f);
  EXPECT_EQ(storeSingle(X(r) * X(200.0f) + X(300.0f)), 383.3183898925781f);
  EXPECT_EQ(storeSingle(X(storeSingle(X(r) * X(200.0f))) + X(300.0f)), 383.318359375f);
}

TEST(NumericX87Store, RoundsStraightToSingleNeverThroughDouble) {
  // Just above the halfway point between 1 and its successor: through a double the 2^-60
  // would be lost first and the tie would go to the even 1.
  EXPECT_EQ(storeSingle(ext(1.0L + 0x1p-24L + 0x1p-60L)), 1.0f + 0x1p-23f);
  EXPECT_EQ(storeSingle(ext(1.0L + 0x1p-24L)), 1.0f);
  EXPECT_EQ(storeSingle(ext(1.0L + 0x3p-24L)), 1.0f + 0x1p-22f);
}

TEST(NumericX87Store, OverflowIsErrorSixAndUnderflowIsSilent) {
  EXPECT_EQ(errorOf([] { storeSingle(X(1e30f) * X(1e30f)); }), Overflow);
  EXPECT_EQ(bitsOf(storeSingle(X(1e-30f) * X(1e-30f))), 0u);
  EXPECT_EQ(bitsOf(storeSingle(X(-1e-30f) * X(1e-30f))), 0x80000000u);
  // Denormal results round to nearest, ties to even.
  EXPECT_EQ(storeSingle(ext(0x3p-150L)), 0x1p-148f);
  EXPECT_EQ(storeSingle(ext(0x1p-150L)), 0.0f);
  // The largest Single, and the threshold of the overflow on the rounded magnitude.
  EXPECT_EQ(storeSingle(ext(0x1.fffffefffp127L)), std::numeric_limits<Single>::max());
  EXPECT_EQ(errorOf([] { storeSingle(ext(0x1.ffffffp127L)); }), Overflow);
  EXPECT_EQ(errorOf([] { storeSingle(ext(-0x1.ffffffp127L)); }), Overflow);
  EXPECT_EQ(errorOf([] { storeSingle(ext(NotANumber)); }), Overflow);
}

// One operation on two Singles, stored, is the correctly rounded single-precision result (a
// double holds the exact sum and product, and rounds the quotient closely enough).
TEST(NumericX87Store, OneOperationOnSinglesIsCorrectlyRounded) {
  std::uint32_t state = 12345;
  const auto nextSingle = [&state] {
    state = state * 1664525u + 1013904223u;
    return std::bit_cast<Single>((state & 0x807FFFFFu) | ((100u + (state >> 27)) << 23));
  };
  for (int i = 0; i < 20000; ++i) {
    const Single a = nextSingle(), b = nextSingle();
    const double da = a, db = b;
    ASSERT_EQ(storeSingle(X(a) + X(b)), static_cast<Single>(da + db)) << a << " " << b;
    ASSERT_EQ(storeSingle(X(a) - X(b)), static_cast<Single>(da - db)) << a << " " << b;
    ASSERT_EQ(storeSingle(X(a) * X(b)), static_cast<Single>(da * db)) << a << " " << b;
    ASSERT_EQ(storeSingle(X(a) / X(b)), static_cast<Single>(da / db)) << a << " " << b;
  }
}

// --- Comparison and arithmetic errors -------------------------------------------------------

TEST(NumericX87Compare, ExactThreeWayWithSignedZerosEqual) {
  const struct {
    long double left, right;
    Comparison expected;
  } cases[] = {
      {0.0L, -0.0L, Comparison::Equal},
      {-0.0L, 0.0L, Comparison::Equal},
      {1.0L, 2.0L, Comparison::Less},
      {2.0L, 1.0L, Comparison::Greater},
      {-Infinity, -1e4000L, Comparison::Less},
      {Denormal, 0.0L, Comparison::Greater},
      {1.0L + 0x1p-63L, 1.0L, Comparison::Greater},
      // The constant 12.56 is the Single 12.56000041961669921875, above the decimal 12.56.
      {12.56f, 12.56000041961669921875L, Comparison::Equal},
      {12.56f, 12.56L, Comparison::Greater},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compareValues(ext(c.left), ext(c.right)), c.expected) << c.left << " " << c.right;
  const X same = ext(3.0L);
  EXPECT_EQ(compareValues(same, same), Comparison::Equal);
  EXPECT_EQ(errorOf([] { compareValues(ext(NotANumber), ext(1.0L)); }), Overflow);
  EXPECT_EQ(errorOf([] { compareValues(ext(1.0L), ext(NotANumber)); }), Overflow);
}

TEST(NumericX87Arithmetic, ErrorsOfTheFourOperations) {
  const long double largest = std::numeric_limits<long double>::max();
  const struct {
    long double a;
    char op;
    long double b;
    std::uint16_t error;
  } cases[] = {
      {1.0L, '/', 0.0L, DivisionByZero},  {-1.0L, '/', 0.0L, DivisionByZero},
      {1.0L, '/', -0.0L, DivisionByZero}, {Denormal, '/', 0.0L, DivisionByZero},
      {0.0L, '/', 0.0L, Overflow},        {NotANumber, '/', 0.0L, Overflow},
      {largest, '*', 2.0L, Overflow},     {largest, '+', largest, Overflow},
      {-largest, '-', largest, Overflow}, {largest, '/', 0.5L, Overflow},
      {NotANumber, '+', 1.0L, Overflow},  {0x1p-16382L, '*', 0x1p-100L, 0},
      {0x1p-16382L, '/', 0x1p100L, 0},    {1e4000L, '*', 1e-4000L, 0},
  };
  for (const auto& c : cases) {
    const X a = ext(c.a), b = ext(c.b);
    const std::uint16_t error = errorOf([&] {
      switch (c.op) {
        case '+':
          return a + b;
        case '-':
          return a - b;
        case '*':
          return a * b;
        default:
          return a / b;
      }
    });
    EXPECT_EQ(error, c.error) << c.a << " " << c.op << " " << c.b;
  }
  EXPECT_EQ((ext(0x1p-16382L) * ext(0x1p-50L)).value, 0x1p-16432L);  // a denormal
}

// --- A 113-bit reference for sine and cosine --------------------------------------------------

Quad power2(int n) {
  Quad p = 1;
  for (; n > 0; --n) p *= 2;
  for (; n < 0; ++n) p /= 2;
  return p;
}
Quad fromBits(std::uint64_t high, std::uint64_t low, int exponent) {
  const unsigned __int128 m = (static_cast<unsigned __int128>(high) << 64) | low;
  return static_cast<Quad>(m) * power2(exponent);
}

// pi/2 as three parts of 80, 79 and 113 bits: k * P1 and k * P2 are exact for k < 2^33.
const Quad HalfPi1 = fromBits(0xc90f, 0xdaa22168c234c4c6, -79);
const Quad HalfPi2 = fromBits(0x628b, 0x80dc1cd129024e08, -159);
const Quad HalfPi3 = fromBits(0x114cf98e80417, 0x7d4c76273644a294, -272);

// Taylor series for |t| <= pi/4, to below 2^-113.
Quad taylorSine(Quad t) {
  Quad term = t, sum = t;
  for (int n = 2; n < 60; n += 2) {
    term = -term * t * t / (n * (n + 1));
    sum += term;
  }
  return sum;
}
Quad taylorCosine(Quad t) {
  Quad term = 1, sum = 1;
  for (int n = 1; n < 60; n += 2) {
    term = -term * t * t / (n * (n + 1));
    sum += term;
  }
  return sum;
}

// sin or cos of a >= 0 with pi known to about 270 bits.
Quad trueSineOrCosine(long double a, bool cosineWanted) {
  const Quad qa = a;
  const std::int64_t k = static_cast<std::int64_t>(qa / (HalfPi1 + HalfPi2) + Quad(0.5));
  const Quad t = ((qa - k * HalfPi1) - k * HalfPi2) - k * HalfPi3;
  const unsigned quadrant = static_cast<unsigned>(k & 3) + (cosineWanted ? 1 : 0);
  const Quad value = (quadrant & 1) != 0 ? taylorCosine(t) : taylorSine(t);
  return (quadrant & 2) != 0 ? -value : value;
}

// The method with exact sine and cosine of the reduced angle: a = q * pi64/4 + r (exact),
// t = r or pi64/4 - r (rounded to 64 bits, as on the x87), the octant's identities.
Quad modelSineOrCosine(long double a, bool cosineWanted) {
  constexpr long double QuarterPi = 0xC.90FDAA22168C235p-4L;
  const Quad c = QuarterPi;
  std::int64_t q = static_cast<std::int64_t>(Quad(a) / c);
  Quad r = Quad(a) - q * c;
  if (r < 0) {
    r += c;
    --q;
  } else if (r >= c) {
    r -= c;
    ++q;
  }
  const long double rounded = static_cast<long double>(r);  // exact: 64 bits at most
  const Quad t = (q & 1) != 0 ? Quad(QuarterPi - rounded) : Quad(rounded);
  const unsigned octant = static_cast<unsigned>(q & 7);
  const bool swapped = ((octant + 1) & 2) != 0;
  const Quad value = swapped != cosineWanted ? taylorCosine(t) : taylorSine(t);
  const bool negative = (((cosineWanted ? octant + 2 : octant)) & 4) != 0;
  return negative ? -value : value;
}

// The distance of x from the reference in units of the last place of x's 64-bit significand.
double ulpsFrom(X x, Quad reference) {
  const long double v = x.value;
  if (v == 0) return reference == 0 ? 0.0 : 1e30;
  const long double ulp = std::ldexp(1.0L, std::ilogb(v) - 63);
  const Quad difference = Quad(v) - reference;
  return static_cast<double>((difference < 0 ? -difference : difference) / Quad(ulp));
}

// The angles of the animation, i / 5 + phase for the elements 1 to 90 and a sample of the
// phases the run goes through (0.0003 steps, stored, up to 12.56).
template <class Visit>
void forAnimationAngles(int phaseStride, Visit visit) {
  Single phase = 0;
  for (int step = 0; phase <= 12.56f; ++step) {
    if (step % phaseStride == 0)
      for (int i = 1; i <= 90; ++i) visit(X(static_cast<Single>(i)) / X(5.0f) + X(phase));
    phase = storeSingle(X(phase) + X(0.0003f));
  }
}

// --- Sine and cosine --------------------------------------------------------------------------

TEST(NumericX87SineCosine, ZeroDenormalAndRefusedArguments) {
  EXPECT_TRUE(sameBits(sine(ext(-0.0L)), ext(-0.0L)));
  EXPECT_TRUE(sameBits(sine(ext(0.0L)), ext(0.0L)));
  EXPECT_EQ(cosine(ext(-0.0L)).value, 1.0L);
  EXPECT_TRUE(sameBits(sine(ext(-Denormal)), ext(-Denormal)));
  EXPECT_EQ(cosine(ext(Denormal)).value, 1.0L);
  EXPECT_EQ(errorOf([] { sine(X(0x1p31f)); }), 0);
  EXPECT_EQ(errorOf([] { cosine(X(-0x1p31f)); }), 0);
  for (const long double bad : {0x1p31L + 256, -(0x1p31L + 256), 0x1p31L + 0x1p-32L, 1e30L,
                                Infinity, -Infinity, NotANumber}) {
    EXPECT_EQ(errorOf([&] { sine(ext(bad)); }), IllegalFunctionCall) << bad;
    EXPECT_EQ(errorOf([&] { cosine(ext(bad)); }), IllegalFunctionCall) << bad;
  }
}

TEST(NumericX87SineCosine, SineIsOddAndCosineEvenBitForBit) {
  for (long double x = 1e-3L; x < 0x1p31L; x *= 1.0137L) {
    EXPECT_TRUE(sameBits(sine(ext(-x)), ext(-sine(ext(x)).value))) << x;
    EXPECT_TRUE(sameBits(cosine(ext(-x)), cosine(ext(x)))) << x;
  }
}

TEST(NumericX87SineCosine, KnownValues) {
  const X quarterPi = ext(0xC.90FDAA22168C235p-4L);
  EXPECT_EQ(quarterPi.significand(), 0xC90FDAA22168C235u);
  EXPECT_EQ(quarterPi.signExponent(), 0x3FFE);
  // Multiples of the reduction constant reduce to exactly 0 or pi/4.
  EXPECT_EQ(cosine(ext(2 * quarterPi.value)).value, 0.0L);
  EXPECT_EQ(storeSingle(sine(ext(2 * quarterPi.value))), 1.0f);
  EXPECT_EQ(storeSingle(cosine(ext(4 * quarterPi.value))), -1.0f);
  EXPECT_EQ(storeSingle(sine(ext(quarterPi.value))), 0.70710677f);
  EXPECT_EQ(storeSingle(cosine(ext(3 * quarterPi.value))), -0.70710677f);
  EXPECT_EQ(storeSingle(sine(X(0.5f))), 0.4794255495071411f);
  EXPECT_EQ(storeSingle(cosine(X(1.0f))), 0.5403022766113281f);
  EXPECT_EQ(storeSingle(sine(X(30.0f))), -0.9880316257476807f);
  EXPECT_EQ(storeSingle(cosine(X(12.56f))), 0.9999797344207764f);
}

// Against the method computed exactly (the last bits: FPTAN and the root and quotient), and
// the stored Single against the correctly rounded Single of the true value.
TEST(NumericX87SineCosine, AnimationAnglesAgainstReference) {
  double worstModelUlps = 0;
  int angles = 0, storedDiffer = 0;
  forAnimationAngles(127, [&](X angle) {
    ++angles;
    for (const bool cosineWanted : {false, true}) {
      const X result = cosineWanted ? cosine(angle) : sine(angle);
      const double ulps = ulpsFrom(result, modelSineOrCosine(angle.value, cosineWanted));
      if (ulps > worstModelUlps) worstModelUlps = ulps;
      const Quad truth = trueSineOrCosine(angle.value, cosineWanted);
      const Single stored = storeSingle(result);
      if (bitsOf(stored) != bitsOf(static_cast<Single>(truth))) ++storedDiffer;
      // Within 2 units of the last place of a Single of the true value, in every case.
      const Single single = static_cast<Single>(truth);
      const double singleUlp = std::ldexp(1.0, std::ilogb(single) - 23);
      ASSERT_LE(std::fabs(static_cast<double>(Quad(result.value) - truth)), 2 * singleUlp);
    }
  });
  std::printf(
      "[ sine/cos ] %d angles 0.2..30.6: worst %.2f ulp of Extended from the method, "
      "%d stored Singles differ from the correctly rounded true value\n",
      angles, worstModelUlps, storedDiffer);
  EXPECT_LE(worstModelUlps, 4.0);
  EXPECT_EQ(storedDiffer, 0);
}

// Sine and cosine share the work for a repeated magnitude: whatever was called before, a result
// has the bits of the same function called after one of another magnitude.
TEST(NumericX87SineCosine, ResultsDoNotDependOnTheCallsBefore) {
  const auto afterAnotherMagnitude = [](bool cosineWanted, X x) {
    sine(ext(__builtin_fabsl(x.value) + 1.0L));
    return cosineWanted ? cosine(x) : sine(x);
  };
  const auto check = [&](X x) {
    const X s = afterAnotherMagnitude(false, x), c = afterAnotherMagnitude(true, x);
    const X minusS = afterAnotherMagnitude(false, ext(-x.value));
    // Each pair of calls in turn: the second is the one checked.
    const struct {
      bool firstCosine;
      X firstArgument;
      bool secondCosine;
      X secondArgument;
      X expected;
    } orders[] = {
        // The program's order, the other way round, and the same function twice.
        {true, x, false, x, s},
        {false, x, true, x, c},
        {false, x, false, x, s},
        {true, x, true, x, c},
        // The same magnitude with the other sign.
        {false, ext(-x.value), false, x, s},
        {false, x, false, ext(-x.value), minusS},
        {true, ext(-x.value), false, x, s},
        {true, x, false, ext(-x.value), minusS},
    };
    for (const auto& o : orders) {
      o.firstCosine ? cosine(o.firstArgument) : sine(o.firstArgument);
      const X second = o.secondCosine ? cosine(o.secondArgument) : sine(o.secondArgument);
      ASSERT_TRUE(sameBits(second, o.expected))
          << x.value << (o.secondCosine ? " cosine" : " sine") << " after "
          << (o.firstCosine ? "cosine of " : "sine of ") << o.firstArgument.value;
    }
  };
  forAnimationAngles(251, check);
  for (long double x = 1e-3L; x < 0x1p31L; x *= 1.37L) check(ext(x));
  // A cached magnitude does not leak into the arguments outside the reduction.
  cosine(ext(0.5L));
  EXPECT_TRUE(sameBits(sine(ext(-0.0L)), ext(-0.0L)));
  EXPECT_EQ(cosine(ext(Denormal)).value, 1.0L);
  EXPECT_EQ(errorOf([] { sine(ext(Infinity)); }), IllegalFunctionCall);
}

// The accuracy falls with the size of the argument because pi/4 has 64 bits: sine(2^31)
// follows the method, not the true sine.
TEST(NumericX87SineCosine, LargeArgumentsFollowTheSixtyFourBitReduction) {
  for (const long double a : {0x1p27L, 1e9L, 0x1p31L}) {
    const X s = sine(ext(a));
    EXPECT_LE(ulpsFrom(s, modelSineOrCosine(a, false)), 4.0) << a;
    EXPECT_LE(ulpsFrom(cosine(ext(a)), modelSineOrCosine(a, true)), 4.0) << a;
  }
  EXPECT_GT(ulpsFrom(sine(ext(0x1p31L)), trueSineOrCosine(0x1p31L, false)), 1e6);
}

// --- Power ------------------------------------------------------------------------------------

TEST(NumericX87Power, TableOfCases) {
  const struct {
    long double base, exponent, expected;
  } exact[] = {
      {0.0L, 2.0L, 0.0L},      {-0.0L, 2.0L, 0.0L},      {5.0L, 0.0L, 1.0L},
      {0.0L, 0.0L, 1.0L},      {-7.0L, -0.0L, 1.0L},     {Denormal, 3.0L, 0.0L},
      {3.0L, Denormal, 1.0L},  {2.0L, 10.0L, 1024.0L},   {2.0L, -3.0L, 0.125L},
      {4.0L, 0.5L, 2.0L},      {-1.0L, 0x1p63L, 1.0L},   {-1.0L, 0x1p62L + 1, -1.0L},
      {2.0L, -40000.0L, 0.0L}, {-2.0L, -40001.0L, 0.0L}, {0.0L, Infinity, 0.0L},
      {2.0L, -Infinity, 0.0L}, {Infinity, -1.0L, 0.0L},  {1e-4000L, 4.0L, 0.0L},
  };
  for (const auto& c : exact) {
    const X p = power(ext(c.base), ext(c.exponent));
    EXPECT_TRUE(sameBits(p, ext(c.expected))) << c.base << " ^ " << c.exponent << " = " << p.value;
  }
  EXPECT_EQ(storeSingle(power(X(-2.0f), X(3.0f))), -8.0f);
  EXPECT_EQ(storeSingle(power(X(3.0f), X(2.0f))), 9.0f);
  EXPECT_EQ(storeSingle(power(X(-3.0f), X(2.0f))), 9.0f);
  EXPECT_EQ(storeSingle(power(X(9.0f), X(0.5f))), 3.0f);
  EXPECT_EQ(storeSingle(power(X(10.0f), X(-2.0f))), 0.01f);

  const struct {
    long double base, exponent;
    std::uint16_t error;
  } refused[] = {
      {-8.0L, 1.0L / 3, IllegalFunctionCall},
      {0.0L, -1.0L, IllegalFunctionCall},
      {-0.0L, -2.0L, IllegalFunctionCall},
      {-2.0L, 2.5L, IllegalFunctionCall},
      {-1.0L, 0x1p62L + 0.5L, IllegalFunctionCall},
      {-1.0L, 0x1p64L, IllegalFunctionCall},
      {NotANumber, 1.0L, IllegalFunctionCall},
      {1.0L, NotANumber, IllegalFunctionCall},
      {-Infinity, 2.0L, IllegalFunctionCall},
      {-2.0L, Infinity, IllegalFunctionCall},
      {Infinity, 0.0L, IllegalFunctionCall},
      {0.0L, -Infinity, IllegalFunctionCall},
      {2.0L, 40000.0L, Overflow},
      {-2.0L, 40001.0L, Overflow},
      {2.0L, Infinity, Overflow},
      {Infinity, 1.0L, Overflow},
      {2.0L, 32767.0L, Overflow},  // y is below 32767.5, the result beyond the Extended range
  };
  for (const auto& c : refused)
    EXPECT_EQ(errorOf([&] { power(ext(c.base), ext(c.exponent)); }), c.error)
        << c.base << " ^ " << c.exponent;
  EXPECT_EQ(errorOf([] { power(ext(2.0L), ext(-16440.0L)); }), 0);  // a denormal result
  EXPECT_EQ(power(ext(2.0L), ext(-16440.0L)).value, 0x1p-16440L);
}

// The method step by step with the x87's own FRNDINT and FSCALE, for a positive base: the
// engine's shortcuts for those two steps must give the same bits.
long double powerByTheSteps(long double b, long double e) {
  long double y, n, m, p;
  asm("fyl2x" : "=t"(y) : "0"(b), "u"(e) : "st(1)");
  asm("frndint" : "=t"(n) : "0"(y));
  const long double f = y - n;
  asm("f2xm1" : "=t"(m) : "0"(f < 0 ? -f : f));
  p = m + 1.0L;
  if (f < 0) p = 1.0L / p;
  if (n != 0) asm("fscale" : "=t"(p) : "0"(p), "u"(n));
  return p;
}

TEST(NumericX87Power, FollowsTheStepsBitForBit) {
  const long double exponents[] = {2, 3, -1, 0.5L, 1.0L / 3, -2.5L, 7, 100, -150, 1e-5L, 4000};
  int compared = 0;
  for (long double b = 1e-6L; b < 1e6L; b *= 1.0093L) {
    for (const long double e : exponents) {
      const long double y = e * std::log2(b);
      if (!(std::fabs(y) < 16000)) continue;
      const X p = power(ext(b), ext(e));
      ASSERT_TRUE(sameBits(p, ext(powerByTheSteps(b, e)))) << b << " ^ " << e;
      if (e == 2 || e == 3) {
        const X negative = power(ext(-b), ext(e));
        ASSERT_TRUE(sameBits(negative, ext(e == 3 ? -p.value : p.value))) << -b << " ^ " << e;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000);
}

// The squares of the distance test: stored, power(b, 2) is the correctly rounded Single of b^2
// wherever b^2 is not exactly halfway between two Singles (its error, in the last bits of the
// 64-bit significand, decides only those).
TEST(NumericX87Power, SquaresOfAnimationCoordinates) {
  std::uint32_t state = 987654321;
  double worstUlps = 0;
  int halfway = 0, halfwayRoundedUp = 0, differ = 0;
  const X two(2.0f);
  for (int i = 0; i < 100000; ++i) {
    state = state * 1664525u + 1013904223u;
    const Single b =
        storeSingle(X(static_cast<Single>(state >> 8) / 16777216.0f * 1200.0f) - X(600.0f));
    const double exact = static_cast<double>(b) * b;  // 48 bits at most: exact
    const X p = power(X(b), two);
    worstUlps = std::max(worstUlps, ulpsFrom(p, Quad(exact)));
    const Single stored = storeSingle(p);
    // Halfway between two Singles: exactly 25 significant bits.
    const std::uint64_t significand =
        (std::bit_cast<std::uint64_t>(exact) & ((std::uint64_t{1} << 52) - 1)) |
        (std::uint64_t{1} << 52);
    const bool isHalfway = exact != 0 && 53 - std::countr_zero(significand) == 25;
    if (isHalfway) {
      ++halfway;
      if (std::fabs(stored) > std::fabs(exact)) ++halfwayRoundedUp;
    } else if (stored != static_cast<Single>(exact)) {
      ++differ;
    }
  }
  std::printf(
      "[ power    ] b^2 for 100000 b in [-600, 600]: worst %.1f ulp of Extended, "
      "%d differ, %d exactly halfway (%d rounded up)\n",
      worstUlps, differ, halfway, halfwayRoundedUp);
  EXPECT_EQ(differ, 0);
  EXPECT_LE(worstUlps, 64.0);
}

// --- Square root ------------------------------------------------------------------------------

TEST(NumericX87SquareRoot, IeeeRootAndErrors) {
  EXPECT_EQ(squareRoot(X(900.0f)).value, 30.0L);
  EXPECT_TRUE(sameBits(squareRoot(ext(-0.0L)), ext(-0.0L)));
  EXPECT_TRUE(sameBits(squareRoot(ext(0.0L)), ext(0.0L)));
  // sqrt(2) = 1.6A09E667F3BCC908B2F...h, rounded to 64 bits (down).
  EXPECT_EQ(squareRoot(ext(2.0L)).significand(), 0xB504F333F9DE6484u);
  EXPECT_EQ(errorOf([] { squareRoot(X(-1.0f)); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { squareRoot(ext(-Denormal)); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { squareRoot(ext(-Infinity)); }), IllegalFunctionCall);
  EXPECT_EQ(errorOf([] { squareRoot(ext(NotANumber)); }), Overflow);
}

// --- Working settings -------------------------------------------------------------------------

std::uint16_t controlWord() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

TEST(NumericX87Settings, FunctionsLeaveTheControlWordAsFound) {
  const std::uint16_t before = controlWord();
  ASSERT_EQ(before & 0x0F3F, 0x033F) << "64-bit precision, rounding to nearest, all masked";
  sine(X(2.5f));
  cosine(X(-7.0f));
  power(X(-3.0f), X(2.0f));
  squareRoot(X(2.0f));
  errorOf([] { power(ext(2.0L), ext(40000.0L)); });
  errorOf([] { sine(ext(Infinity)); });
  EXPECT_EQ(controlWord(), before);
}

}  // namespace
}  // namespace veltra

#endif  // VELTRA_HAS_X87
