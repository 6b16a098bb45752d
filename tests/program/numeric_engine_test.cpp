// The two numeric engines, case by case, from one set of tables: loads, rounding to integers,
// stores, comparison, the arithmetic errors, the square root, sine and cosine against a 113-bit
// reference, and power. Every typed suite runs on the software engine, and on the hardware
// engine where the x87 exists. After them: the software engine's own primitives against the
// reference and its pinned digests (the same bits on every host), and the hardware engine's
// instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include "runtime/numeric.h"
#include "runtime/numeric_soft_primitives.h"
#include "tests/support/extended_reference.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::bitsOf;
using testing::errorOf;
using testing::Quad;
using testing::quadOf;
using testing::sameBits;
using testing::ulpsFrom;

using numeric::Comparison;
using Soft = numeric::soft::Extended;

using Engines = ::testing::Types<
#ifdef VELTRA_HAS_X87
    numeric::x87::Extended,
#endif
    Soft>;

struct EngineName {
  template <class X>
  static std::string GetName(int) {
    return std::is_same_v<X, Soft> ? "Software" : "Hardware";
  }
};

constexpr int Bias = testing::ExtendedBias;
constexpr std::uint64_t IntegerBit = testing::ExtendedIntegerBit;
constexpr long double Infinity = std::numeric_limits<long double>::infinity();
constexpr long double NotANumber = std::numeric_limits<long double>::quiet_NaN();

// The Extended nearest to v (v itself for every value written in the tables).
template <class X>
X ext(long double v) {
  return testing::extendedOf<X>(static_cast<Quad>(v));
}
template <class X>
X negated(X x) {
  return X::fromBits(static_cast<std::uint16_t>(x.signExponent() ^ 0x8000), x.significand());
}
// 2^n; n within the normal range.
template <class X>
X twoTo(int n) {
  return X::fromBits(static_cast<std::uint16_t>(Bias + n), IntegerBit);
}
template <class X>
X denormal() {
  return X::fromBits(0, 12345);
}
template <class X>
X largest() {
  return X::fromBits(0x7FFE, ~std::uint64_t{0});
}
template <class X>
std::string describe(X x) {
  char text[48];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, x.signExponent(), x.significand());
  return text;
}

#define VELTRA_ENGINE_SUITE(Name)         \
  template <class X>                      \
  class Name : public ::testing::Test {}; \
  TYPED_TEST_SUITE(Name, Engines, EngineName)

VELTRA_ENGINE_SUITE(NumericLoad);
VELTRA_ENGINE_SUITE(NumericRounding);
VELTRA_ENGINE_SUITE(NumericStore);
VELTRA_ENGINE_SUITE(NumericCompare);
VELTRA_ENGINE_SUITE(NumericArithmetic);
VELTRA_ENGINE_SUITE(NumericSquareRoot);
VELTRA_ENGINE_SUITE(NumericSineCosine);
VELTRA_ENGINE_SUITE(NumericPower);
VELTRA_ENGINE_SUITE(NumericEveryHost);

// --- Loads, conversions to integers and stores ----------------------------------------------

TYPED_TEST(NumericLoad, SinglesAndIntegersEnterExactly) {
  using X = TypeParam;
  EXPECT_TRUE(sameBits(X(1.0f), X::fromBits(Bias, IntegerBit)));
  EXPECT_TRUE(sameBits(X(-0.0f), X::fromBits(0x8000, 0)));
  // The smallest Single denormal, 2^-149, is a normal Extended.
  EXPECT_TRUE(sameBits(X(std::numeric_limits<Single>::denorm_min()), twoTo<X>(-149)));
  EXPECT_TRUE(sameBits(X(12.56f), X::fromBits(Bias + 3, 0xC8F5C30000000000)));
  EXPECT_TRUE(
      sameBits(X::fromInteger(-2147483647 - 1), X::fromBits(0x8000 | (Bias + 31), IntegerBit)));
  EXPECT_TRUE(sameBits(X::fromInteger(0), X::fromBits(0, 0)));
  EXPECT_TRUE(sameBits(X::fromInteger(90), X::fromBits(Bias + 6, 0xB400000000000000)));
}

TYPED_TEST(NumericRounding, ToInt16TiesToEvenAndTestsTheRoundedInteger) {
  using X = TypeParam;
  const struct {
    long double value;
    std::int16_t expected;
  } cases[] = {{0.5f, 0},           {-0.5f, 0},  {1.5f, 2},          {2.5f, 2},
               {3.5f, 4},           {-2.5f, -2}, {32767.49f, 32767}, {-32768.5f, -32768},
               {-32767.5f, -32768}, {90.0f, 90}, {9.0f, 9}};
  for (const auto& c : cases) EXPECT_EQ(roundToInt16(ext<X>(c.value)), c.expected) << c.value;
  EXPECT_EQ(roundToInt16(denormal<X>()), 0);
  for (const long double bad :
       {32767.5L, -32768.51L, 40000.0L, 1e10L, Infinity, -Infinity, NotANumber})
    EXPECT_EQ(errorOf([&] { roundToInt16(ext<X>(bad)); }), Overflow) << bad;
  // A Single operand with the same rounded integer as the Extended written above.
  EXPECT_EQ(errorOf([] { roundToInt16(X(-32768.51f)); }), Overflow);
}

TYPED_TEST(NumericRounding, ToInt32TiesToEvenAndTestsTheRoundedInteger) {
  using X = TypeParam;
  const struct {
    long double value;
    std::int32_t expected;
  } cases[] = {{289.5L, 290},
               {292.5L, 292},
               {-292.5L, -292},
               {2147483647.49L, 2147483647},
               {-2147483648.5L, -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(roundToInt32(ext<X>(c.value)), c.expected) << c.value;
  // The sums formed by the engine, not only written.
  EXPECT_EQ(roundToInt32(X::fromInteger(-2147483647 - 1) - X(0.5f)), -2147483647 - 1);
  EXPECT_EQ(errorOf([] { roundToInt32(X::fromInteger(2147483647) + X(0.5f)); }), Overflow);
  for (const long double bad :
       {2147483647.5L, -2147483648.51L, 0x1p62L, 1e19L, Infinity, NotANumber})
    EXPECT_EQ(errorOf([&] { roundToInt32(ext<X>(bad)); }), Overflow) << bad;
}

TYPED_TEST(NumericStore, AnExpressionIsRoundedOnlyWhenStored) {
  using X = TypeParam;
  const X one(1.0f), big(16777216.0f);
  EXPECT_EQ(storeSingle(big + one + one), 16777218.0f);
  EXPECT_EQ(storeSingle(X(storeSingle(X(storeSingle(big + one)) + one))), 16777216.0f);

  const Single r = storeSingle(X::fromInteger(6989252) / X::fromInteger(16777216));
  EXPECT_EQ(r, 0.4165918827056885f);
  EXPECT_EQ(storeSingle(X(r) * X(200.0f) + X(300.0f)), 383.3183898925781f);
  EXPECT_EQ(storeSingle(X(storeSingle(X(r) * X(200.0f))) + X(300.0f)), 383.318359375f);
}

// Each value rounded once, straight to a Single (never through a double), ties to even; below
// the normal range to a denormal or zero without notice; beyond it, on the rounded magnitude,
// an overflow.
TYPED_TEST(NumericStore, RoundsOnceTiesToEvenAndOverflowsOnTheRoundedMagnitude) {
  using X = TypeParam;
  const long double maxSingle = std::numeric_limits<Single>::max();
  const struct {
    long double value;
    std::uint32_t bits;  // of the stored Single
  } stored[] = {
      // Just above the halfway point between 1 and its successor: through a double the 2^-60
      // would be lost first and the tie would go to the even 1.
      {1.0L + 0x1p-24L + 0x1p-60L, bitsOf(1.0f + 0x1p-23f)},
      {1.0L + 0x1p-24L, bitsOf(1.0f)},
      {1.0L + 0x3p-24L, bitsOf(1.0f + 0x1p-22f)},
      // Denormal results, rounded once from the exact value.
      {0x1p-150L, 0},
      {0x1p-150L + 0x1p-200L, 1},
      {0x3p-150L, 2},
      // -(2^23 - 1/2) units of 2^-149: the tie goes to the even 2^23 units, the smallest normal.
      {-0x1p-126L + 0x1p-150L, 0x80800000u},
      // Past the largest Single by less than half its unit: the largest.
      {0x1.fffffefffp127L, bitsOf(std::numeric_limits<Single>::max())},
      {maxSingle + 0x1p102L, bitsOf(std::numeric_limits<Single>::max())},
  };
  for (const auto& c : stored)
    EXPECT_EQ(bitsOf(storeSingle(ext<X>(c.value))), c.bits) << static_cast<double>(c.value);
  // By half its unit or more: the tie goes to the even 2^128, beyond the range.
  for (const long double bad :
       {maxSingle + 0x1p103L, 0x1.ffffffp127L, -0x1.ffffffp127L, Infinity, NotANumber})
    EXPECT_EQ(errorOf([&] { storeSingle(ext<X>(bad)); }), Overflow) << bad;

  // The same rounding of values the engine forms.
  EXPECT_EQ(storeSingle(X(1.0f) + twoTo<X>(-24) + twoTo<X>(-60)), 1.0f + 0x1p-23f);
  EXPECT_EQ(bitsOf(storeSingle(twoTo<X>(-150) + twoTo<X>(-200))), 1u);
  EXPECT_EQ(errorOf([] { storeSingle(X(1e30f) * X(1e30f)); }), Overflow);
  EXPECT_EQ(bitsOf(storeSingle(X(1e-30f) * X(1e-30f))), 0u);
  EXPECT_EQ(bitsOf(storeSingle(X(-1e-30f) * X(1e-30f))), 0x80000000u);
}

// One operation on two Singles, stored, is the correctly rounded single-precision result (a
// double holds the exact sum and product, and rounds the quotient closely enough).
TYPED_TEST(NumericStore, OneOperationOnSinglesIsCorrectlyRounded) {
  using X = TypeParam;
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

// --- Comparison and the arithmetic errors -----------------------------------------------------

TYPED_TEST(NumericCompare, ExactThreeWayWithSignedZerosEqual) {
  using X = TypeParam;
  const struct {
    long double left, right;
    Comparison expected;
  } cases[] = {
      {0.0L, -0.0L, Comparison::Equal},
      {-0.0L, 0.0L, Comparison::Equal},
      {1.0L, 2.0L, Comparison::Less},
      {2.0L, 1.0L, Comparison::Greater},
      {-1.0L, -2.0L, Comparison::Greater},
      {91.0L, 90.0f, Comparison::Greater},
      {-Infinity, -1e4000L, Comparison::Less},
      {1.0L + 0x1p-63L, 1.0L, Comparison::Greater},
      // The constant 12.56 is the Single 12.56000041961669921875, above the decimal 12.56.
      {12.56f, 12.56000041961669921875L, Comparison::Equal},
      {12.56f, 12.5600004196167f, Comparison::Equal},
      {12.56f, 12.56L, Comparison::Greater},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compareValues(ext<X>(c.left), ext<X>(c.right)), c.expected)
        << c.left << " " << c.right;
  const X same = ext<X>(3.0L);
  EXPECT_EQ(compareValues(same, same), Comparison::Equal);
  EXPECT_EQ(compareValues(denormal<X>(), X(0.0f)), Comparison::Greater);
  EXPECT_EQ(compareValues(ext<X>(-Infinity), negated(largest<X>())), Comparison::Less);
  // 12.56 formed by the engine: 1256 / 100 to 64 bits, below the Single.
  EXPECT_EQ(compareValues(X(12.56f), X::fromInteger(1256) / X::fromInteger(100)),
            Comparison::Greater);
  EXPECT_EQ(errorOf([] { compareValues(ext<X>(NotANumber), ext<X>(1.0L)); }), Overflow);
  EXPECT_EQ(errorOf([] { compareValues(ext<X>(1.0L), ext<X>(NotANumber)); }), Overflow);
}

template <class X>
X operate(X a, char op, X b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    default:
      return a / b;
  }
}

TYPED_TEST(NumericArithmetic, ErrorsOfTheFourOperations) {
  using X = TypeParam;
  const long double big = 0x1.fffffffffffffffep16383L;  // the largest Extended
  const long double tiny = 0x1p-16445L * 12345;         // a denormal Extended
  const struct {
    long double a;
    char op;
    long double b;
    std::uint16_t error;
  } cases[] = {
      {1.0L, '/', 0.0L, DivisionByZero},  {-1.0L, '/', 0.0L, DivisionByZero},
      {1.0L, '/', -0.0L, DivisionByZero}, {tiny, '/', 0.0L, DivisionByZero},
      {0.0L, '/', 0.0L, Overflow},        {Infinity, '/', 0.0L, Overflow},
      {NotANumber, '/', 0.0L, Overflow},  {Infinity, '-', Infinity, Overflow},
      {big, '*', 2.0L, Overflow},         {big, '+', big, Overflow},
      {-big, '-', big, Overflow},         {big, '/', 0.5L, Overflow},
      {NotANumber, '+', 1.0L, Overflow},  {0x1p-16382L, '*', 0x1p-100L, 0},
      {0x1p-16382L, '/', 0x1p100L, 0},    {1e4000L, '*', 1e-4000L, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { return operate(ext<X>(c.a), c.op, ext<X>(c.b)); }), c.error)
        << c.a << " " << c.op << " " << c.b;
  EXPECT_TRUE(sameBits(ext<X>(tiny), denormal<X>()));
  EXPECT_TRUE(sameBits(ext<X>(big), largest<X>()));
}

TYPED_TEST(NumericArithmetic, SignedZerosInfinitiesAndGradualUnderflow) {
  using X = TypeParam;
  const struct {
    long double a;
    char op;
    long double b, expected;
  } cases[] = {
      {1.0L, '/', Infinity, 0.0L},
      {-1.0L, '/', Infinity, -0.0L},
      {1.0L, '-', 1.0L, 0.0L},  // +0 when rounding to nearest
      {-0.0L, '+', -0.0L, -0.0L},
      // Below the normal range the result is a denormal, exactly.
      {0x1p-16382L, '*', 0.5L, 0x1p-16383L},
      {0x1p-16382L, '*', 0x1p-50L, 0x1p-16432L},
  };
  for (const auto& c : cases) {
    const X result = operate(ext<X>(c.a), c.op, ext<X>(c.b));
    EXPECT_TRUE(sameBits(result, ext<X>(c.expected)))
        << c.a << " " << c.op << " " << c.b << " = " << describe(result);
  }
  EXPECT_TRUE(sameBits(twoTo<X>(-16382) * X(0.5f), X::fromBits(0, std::uint64_t{1} << 62)));
}

// --- Square root ------------------------------------------------------------------------------

TYPED_TEST(NumericSquareRoot, IeeeRootAndErrors) {
  using X = TypeParam;
  const struct {
    long double value, root;
  } cases[] = {
      {900.0L, 30.0L},           {-0.0L, -0.0L}, {0.0L, 0.0L}, {Infinity, Infinity},
      {0x1p-16400L, 0x1p-8200L},  // of a denormal
  };
  for (const auto& c : cases)
    EXPECT_TRUE(sameBits(squareRoot(ext<X>(c.value)), ext<X>(c.root))) << c.value;
  EXPECT_TRUE(sameBits(squareRoot(X(900.0f)), X(30.0f)));
  // sqrt 2 = 1.6A09E667F3BCC908B2F...h, rounded to 64 bits (down).
  EXPECT_TRUE(sameBits(squareRoot(X(2.0f)), X::fromBits(Bias, 0xB504F333F9DE6484)));
  for (const X bad : {X(-1.0f), negated(denormal<X>()), ext<X>(-Infinity)})
    EXPECT_EQ(errorOf([&] { squareRoot(bad); }), IllegalFunctionCall) << describe(bad);
  EXPECT_EQ(errorOf([] { squareRoot(ext<X>(NotANumber)); }), Overflow);
}

// --- Sine and cosine --------------------------------------------------------------------------

// The angles of the animation, i / 5 + phase for the elements 1 to 90 and a sample of the
// phases the run goes through (0.0003 steps, stored, up to 12.56).
template <class X, class Visit>
void forAnimationAngles(int phaseStride, Visit visit) {
  Single phase = 0;
  for (int step = 0; phase <= 12.56f; ++step) {
    if (step % phaseStride == 0)
      for (int i = 1; i <= 90; ++i) visit(X(static_cast<Single>(i)) / X(5.0f) + X(phase));
    phase = storeSingle(X(phase) + X(0.0003f));
  }
}

TYPED_TEST(NumericSineCosine, ZeroDenormalAndRefusedArguments) {
  using X = TypeParam;
  const X tiny = denormal<X>();
  EXPECT_TRUE(sameBits(sine(X(-0.0f)), X(-0.0f)));
  EXPECT_TRUE(sameBits(sine(X(0.0f)), X(0.0f)));
  EXPECT_TRUE(sameBits(cosine(X(-0.0f)), X(1.0f)));
  EXPECT_TRUE(sameBits(sine(negated(tiny)), negated(tiny)));
  EXPECT_TRUE(sameBits(cosine(tiny), X(1.0f)));
  EXPECT_EQ(errorOf([] { sine(X(0x1p31f)); }), 0);
  EXPECT_EQ(errorOf([] { cosine(X(-0x1p31f)); }), 0);
  // Normal magnitudes below those of the normal Singles are reduced too: tan t is t for them.
  for (const long double small : {0x1p-16382L, 0x1p-5000L, 0x1p-127L, 0x1p-126L}) {
    EXPECT_TRUE(sameBits(sine(ext<X>(-small)), ext<X>(-small))) << small;
    EXPECT_TRUE(sameBits(cosine(ext<X>(small)), X(1.0f))) << small;
  }
  for (const long double bad : {0x1p31L + 256, -(0x1p31L + 256), 0x1p31L + 0x1p-32L, 1e30L,
                                Infinity, -Infinity, NotANumber}) {
    EXPECT_EQ(errorOf([&] { sine(ext<X>(bad)); }), IllegalFunctionCall) << bad;
    EXPECT_EQ(errorOf([&] { cosine(ext<X>(bad)); }), IllegalFunctionCall) << bad;
  }
}

TYPED_TEST(NumericSineCosine, SineIsOddAndCosineEvenBitForBit) {
  using X = TypeParam;
  const auto check = [](X x) {
    ASSERT_TRUE(sameBits(sine(negated(x)), negated(sine(x)))) << describe(x);
    ASSERT_TRUE(sameBits(cosine(negated(x)), cosine(x))) << describe(x);
  };
  for (long double x = 1e-3L; x < 0x1p31L; x *= 1.0137L) check(ext<X>(x));
  std::mt19937_64 rng(12);
  for (int i = 0; i < 2000; ++i)
    check(X::fromBits(static_cast<std::uint16_t>(Bias - 30 + rng() % 61), rng() | IntegerBit));
}

TYPED_TEST(NumericSineCosine, KnownValues) {
  using X = TypeParam;
  const X quarterPi = X::fromBits(0x3FFE, 0xC90FDAA22168C235);
  const Quad q = quadOf(quarterPi);
  // Multiples of the reduction constant reduce to exactly 0 or pi/4; a zero ratio takes the
  // sign of its octant's rule.
  EXPECT_TRUE(sameBits(cosine(testing::extendedOf<X>(2 * q)), X(-0.0f)));
  EXPECT_TRUE(sameBits(sine(testing::extendedOf<X>(4 * q)), X(-0.0f)));
  EXPECT_EQ(storeSingle(sine(testing::extendedOf<X>(2 * q))), 1.0f);
  EXPECT_EQ(storeSingle(cosine(testing::extendedOf<X>(4 * q))), -1.0f);
  EXPECT_EQ(storeSingle(sine(quarterPi)), 0.70710677f);
  EXPECT_EQ(storeSingle(cosine(testing::extendedOf<X>(3 * q))), -0.70710677f);
  EXPECT_EQ(storeSingle(sine(X(0.5f))), 0.4794255495071411f);
  EXPECT_EQ(storeSingle(cosine(X(1.0f))), 0.5403022766113281f);
  EXPECT_EQ(storeSingle(sine(X(30.0f))), -0.9880316257476807f);
  EXPECT_EQ(storeSingle(sine(X(30.0f) / X(5.0f))), -0.2794155f);
  EXPECT_EQ(storeSingle(cosine(X(12.56f))), 0.9999797344207764f);
}

// Against the method computed exactly (the last bits: the tangent pair and the root and
// quotient), and the stored Single against the correctly rounded Single of the true value.
TYPED_TEST(NumericSineCosine, AnimationAnglesAgainstReference) {
  using X = TypeParam;
  double worstModelUlps = 0;
  int angles = 0, storedDiffer = 0;
  forAnimationAngles<X>(127, [&](X angle) {
    ++angles;
    for (const bool cosineWanted : {false, true}) {
      const X result = cosineWanted ? cosine(angle) : sine(angle);
      const double ulps = ulpsFrom(result, testing::modelSineOrCosine(quadOf(angle), cosineWanted));
      worstModelUlps = std::max(worstModelUlps, ulps);
      const Quad truth = testing::trueSineOrCosine(quadOf(angle), cosineWanted);
      const Single single = static_cast<Single>(truth);
      if (bitsOf(storeSingle(result)) != bitsOf(single)) ++storedDiffer;
      // Within 2 units of the last place of a Single of the true value, in every case.
      const double singleUlp = std::ldexp(1.0, std::ilogb(single) - 23);
      const Quad error = testing::magnitudeOf(quadOf(result) - truth);
      ASSERT_LE(static_cast<double>(error), 2 * singleUlp);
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
TYPED_TEST(NumericSineCosine, ResultsDoNotDependOnTheCallsBefore) {
  using X = TypeParam;
  const auto afterAnotherMagnitude = [](bool cosineWanted, X x) {
    sine(testing::extendedOf<X>(testing::magnitudeOf(quadOf(x)) + 1));
    return cosineWanted ? cosine(x) : sine(x);
  };
  const auto check = [&](X x) {
    const X minusX = negated(x);
    const X s = afterAnotherMagnitude(false, x), c = afterAnotherMagnitude(true, x);
    const X minusS = afterAnotherMagnitude(false, minusX);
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
        {false, minusX, false, x, s},
        {false, x, false, minusX, minusS},
        {true, minusX, false, x, s},
        {false, minusX, true, x, c},
        {true, x, false, minusX, minusS},
    };
    for (const auto& o : orders) {
      o.firstCosine ? cosine(o.firstArgument) : sine(o.firstArgument);
      const X second = o.secondCosine ? cosine(o.secondArgument) : sine(o.secondArgument);
      ASSERT_TRUE(sameBits(second, o.expected))
          << describe(x) << (o.secondCosine ? " cosine" : " sine") << " after "
          << (o.firstCosine ? "cosine of " : "sine of ") << describe(o.firstArgument);
    }
  };
  forAnimationAngles<X>(251, check);
  for (long double x = 1e-3L; x < 0x1p31L; x *= 1.37L) check(ext<X>(x));
  for (float f = 0.2f; f < 31.0f; f += 0.0731f) check(X(f));
  // A kept magnitude does not leak into the arguments outside the reduction.
  cosine(X(0.5f));
  EXPECT_TRUE(sameBits(sine(X(-0.0f)), X(-0.0f)));
  EXPECT_TRUE(sameBits(cosine(X(0.0f)), X(1.0f)));
  EXPECT_TRUE(sameBits(cosine(denormal<X>()), X(1.0f)));
  EXPECT_EQ(errorOf([] { sine(ext<X>(Infinity)); }), IllegalFunctionCall);
}

// The accuracy falls with the size of the argument because pi/4 has 64 bits: sine(2^31)
// follows the method, not the true sine.
TYPED_TEST(NumericSineCosine, LargeArgumentsFollowTheSixtyFourBitReduction) {
  using X = TypeParam;
  for (const long double a : {0x1p27L, 1e9L, 0x1p31L}) {
    EXPECT_LE(ulpsFrom(sine(ext<X>(a)), testing::modelSineOrCosine(a, false)), 4.0) << a;
    EXPECT_LE(ulpsFrom(cosine(ext<X>(a)), testing::modelSineOrCosine(a, true)), 4.0) << a;
  }
  EXPECT_GT(ulpsFrom(sine(ext<X>(0x1p31L)), testing::trueSineOrCosine(0x1p31L, false)), 1e6);
}

// --- Power ------------------------------------------------------------------------------------

TYPED_TEST(NumericPower, ExactResults) {
  using X = TypeParam;
  const long double tiny = 0x1p-16445L * 12345;  // a denormal Extended: counts as zero
  const struct {
    long double base, exponent, expected;
  } cases[] = {
      {0.0L, 2.0L, 0.0L},
      {-0.0L, 2.0L, 0.0L},
      {5.0L, 0.0L, 1.0L},
      {0.0L, 0.0L, 1.0L},
      {-7.0L, -0.0L, 1.0L},
      {tiny, 3.0L, 0.0L},
      {tiny, 2.0L, 0.0L},
      {3.0L, tiny, 1.0L},
      {7.0L, tiny, 1.0L},
      {2.0L, 10.0L, 1024.0L},
      {2.0L, -3.0L, 0.125L},
      {4.0L, 0.5L, 2.0L},
      {-1.0L, 0x1p63L, 1.0L},
      {-1.0L, 0x1p62L + 1, -1.0L},
      // +0 without an error where y is below -32767.5, whatever the base's sign.
      {2.0L, -40000.0L, 0.0L},
      {-2.0L, -40001.0L, 0.0L},
      // A denormal result.
      {2.0L, -16440.0L, 0x1p-16440L},
      // The infinite operands that give +0.
      {0.0L, Infinity, 0.0L},
      {2.0L, -Infinity, 0.0L},
      {Infinity, -1.0L, 0.0L},
      {1e-4000L, 4.0L, 0.0L},
  };
  for (const auto& c : cases) {
    const X p = power(ext<X>(c.base), ext<X>(c.exponent));
    EXPECT_TRUE(sameBits(p, ext<X>(c.expected)))
        << c.base << " ^ " << c.exponent << " = " << describe(p);
  }
}

TYPED_TEST(NumericPower, StoredResults) {
  using X = TypeParam;
  const struct {
    Single base, exponent, stored;
  } cases[] = {
      {-2.0f, 3.0f, -8.0f},  {3.0f, 2.0f, 9.0f},   {-3.0f, 2.0f, 9.0f},     {9.0f, 0.5f, 3.0f},
      {10.0f, -2.0f, 0.01f}, {-1.0f, 7.0f, -1.0f}, {2.0f, -16445.0f, 0.0f},  // a denormal Extended,
                                                                             // stored as 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(bitsOf(storeSingle(power(X(c.base), X(c.exponent)))), bitsOf(c.stored))
        << c.base << " ^ " << c.exponent;
}

TYPED_TEST(NumericPower, RefusedOperands) {
  using X = TypeParam;
  const struct {
    long double base, exponent;
    std::uint16_t error;
  } cases[] = {
      {-8.0L, 1.0L / 3, IllegalFunctionCall},
      {0.0L, -1.0L, IllegalFunctionCall},
      {-0.0L, -2.0L, IllegalFunctionCall},
      {-2.0L, 2.5L, IllegalFunctionCall},
      {-1.0L, 0x1p62L + 0.5L, IllegalFunctionCall},
      {-1.0L, 0x1p64L, IllegalFunctionCall},  // 2^64: too big to be odd or even
      {-2.0L, 0x1p64L, IllegalFunctionCall},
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
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { power(ext<X>(c.base), ext<X>(c.exponent)); }), c.error)
        << c.base << " ^ " << c.exponent;
  // 1/3 formed by the engine, from Singles.
  EXPECT_EQ(errorOf([] { power(X(-8.0f), X(1.0f) / X(3.0f)); }), IllegalFunctionCall);
}

// The squares of the distance test: stored, power(b, 2) is the correctly rounded Single of b^2
// wherever b^2 is not exactly halfway between two Singles (its error, in the last bits of the
// 64-bit significand, decides only those).
TYPED_TEST(NumericPower, SquaresOfAnimationCoordinates) {
  using X = TypeParam;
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

// --- The same bits on every host -----------------------------------------------------------------
// Digests of results and errors over generated operands (the generator uses only the raw words
// of mt19937_64, which the standard fixes). Both engines give the arithmetic digest: the four
// operations, the root, the stores, the conversions and the comparison are exact in both. The
// elementary functions' digest is the software engine's own (the x87's last bits differ, as
// engine_differential_test measures); a change to the generator changes the digests.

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

template <class X>
std::uint64_t wordOf(X x) {
  return x.significand() ^ (std::uint64_t{x.signExponent()} << 48) ^ x.signExponent();
}

// An operand: exponents around 1, at the Single and integer range edges, at the ends of the
// Extended range, zeros, denormals, infinities and NaNs; significands random, runs, all ones.
template <class X>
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

TYPED_TEST(NumericEveryHost, ArithmeticDigest) {
  using X = TypeParam;
  std::mt19937_64 rng(16);
  Digest d;
  for (int i = 0; i < 40000; ++i) {
    const X a = generatedOperand<X>(rng);
    const X b = (rng() % 4 == 0) ? negated(a) : generatedOperand<X>(rng);
    d.add([&] { return wordOf(a + b); });
    d.add([&] { return wordOf(a - b); });
    d.add([&] { return wordOf(a * b); });
    d.add([&] { return wordOf(a / b); });
    d.add([&] { return wordOf(squareRoot(a)); });
    d.add([&] { return std::uint64_t{bitsOf(storeSingle(a))}; });
    d.add([&] { return static_cast<std::uint64_t>(roundToInt16(a)); });
    d.add([&] { return static_cast<std::uint64_t>(roundToInt32(a)); });
    d.add([&] { return static_cast<std::uint64_t>(compareValues(a, b)); });
  }
  EXPECT_EQ(d.value, 0x2be24dab1a7edb71u) << "digest 0x" << std::hex << d.value;
}

// --- The software engine's own parts -------------------------------------------------------------

namespace detail = numeric::soft::detail;

TEST(NumericSoftEveryHost, ElementaryFunctionDigest) {
  std::mt19937_64 rng(17);
  Digest sines, powers;
  // Each draw in its own statement: the order of a call's arguments is unspecified.
  const auto moderate = [&](int low, int span, bool signed_) {
    const std::uint64_t sign = signed_ ? (rng() & 1) << 15 : 0;
    const std::uint64_t field = static_cast<std::uint64_t>(Bias + low) + rng() % span;
    const std::uint64_t sig = rng() | IntegerBit;
    return Soft::fromBits(static_cast<std::uint16_t>(sign | field), sig);
  };
  for (int i = 0; i < 20000; ++i) {
    const Soft angle = (rng() % 4 == 0) ? generatedOperand<Soft>(rng) : moderate(-8, 13, false);
    sines.add([&] { return wordOf(sine(angle)); });
    sines.add([&] { return wordOf(cosine(angle)); });
    const Soft base = (rng() % 4 == 0) ? generatedOperand<Soft>(rng) : moderate(-10, 20, true);
    Soft exponent(2.0f);
    if (rng() % 2 == 0)
      exponent = (rng() % 2 == 0) ? Soft::fromInteger(static_cast<std::int32_t>(rng() % 41) - 20)
                                  : generatedOperand<Soft>(rng);
    powers.add([&] { return wordOf(power(base, exponent)); });
  }
  EXPECT_EQ(sines.value, 0x8cbf38c6d4a52660u)
      << "sine and cosine digest 0x" << std::hex << sines.value;
  EXPECT_EQ(powers.value, 0x6293913b31c5c6a8u) << "power digest 0x" << std::hex << powers.value;
}

// The division by a constant divisor's reciprocal (used where the divisor is known when
// compiling) against the plain 128-bit quotient, at random and at the edges.
TEST(NumericSoftInternals, DivisionByReciprocalIsExact) {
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

// The emulated x87 primitives: correctly rounded, that is within half a unit of the reference
// (whose own error is some 2^-48 units).
constexpr double CorrectlyRounded = 0.5 + 1e-9;

TEST(NumericSoftInternals, TangentIsCorrectlyRounded) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t r = rng() % 0xC90FDAA22168C236;  // up to the 64-bit pi/4 itself
    r >>= (i % 4 == 0) ? rng() % 64 : 0;
    if (r == 0) continue;
    const int shift = std::countl_zero(r);
    const detail::Unpacked angle{detail::Class::Finite, false, -1 - shift, r << shift};
    const Soft t = detail::tangent(angle);
    const Quad exact = testing::tangentReference(static_cast<Quad>(r) * testing::power2(-64));
    ASSERT_LE(ulpsFrom(t, exact), CorrectlyRounded) << std::hex << r;
  }
}

TEST(NumericSoftInternals, LogarithmProductIsCorrectlyRounded) {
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
    const Soft y = detail::packExtended(detail::multiplyByLog2(e, base));
    Quad m = static_cast<Quad>(bs) * testing::power2(-63);
    int whole = exponent;
    if (m >= Quad(1.5)) {
      m /= 2;
      ++whole;
    }
    const Quad exact = (e.negative ? -1 : 1) * static_cast<Quad>(es) * testing::power2(ee - 63) *
                       testing::log2Reference(m, whole);
    ASSERT_LE(ulpsFrom(y, exact), CorrectlyRounded) << std::hex << bs << " " << exponent;
  }
}

TEST(NumericSoftInternals, PowerOfTwoMinusOneIsCorrectlyRounded) {
  std::mt19937_64 rng(15);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t sig = rng() | IntegerBit;
    const int exponent = -2 - static_cast<int>((i % 3 == 0) ? rng() % 80 : rng() % 14);
    const detail::Unpacked f{detail::Class::Finite, false, exponent, sig};
    const Soft p = detail::twoToPowerMinusOne(f);
    const Quad exact =
        testing::exp2m1Reference(static_cast<Quad>(sig) * testing::power2(exponent - 63));
    ASSERT_LE(ulpsFrom(p, exact), CorrectlyRounded) << std::hex << sig << " " << exponent;
  }
  // 1/2 itself: sqrt 2 - 1.
  const detail::Unpacked half{detail::Class::Finite, false, -1, IntegerBit};
  EXPECT_LE(ulpsFrom(detail::twoToPowerMinusOne(half), testing::exp2m1Reference(Quad(0.5))),
            CorrectlyRounded);
}

// --- The hardware engine's instructions
// ------------------------------------------------------------

#ifdef VELTRA_HAS_X87

using Hard = numeric::x87::Extended;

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

TEST(NumericX87Instructions, PowerFollowsTheStepsBitForBit) {
  const long double exponents[] = {2, 3, -1, 0.5L, 1.0L / 3, -2.5L, 7, 100, -150, 1e-5L, 4000};
  int compared = 0;
  for (long double b = 1e-6L; b < 1e6L; b *= 1.0093L) {
    for (const long double e : exponents) {
      const long double y = e * std::log2(b);
      if (!(std::fabs(y) < 16000)) continue;
      const Hard p = power(Hard::fromLongDouble(b), Hard::fromLongDouble(e));
      ASSERT_TRUE(sameBits(p, Hard::fromLongDouble(powerByTheSteps(b, e)))) << b << " ^ " << e;
      if (e == 2 || e == 3) {
        const Hard negative = power(Hard::fromLongDouble(-b), Hard::fromLongDouble(e));
        ASSERT_TRUE(sameBits(negative, e == 3 ? negated(p) : p)) << -b << " ^ " << e;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000);
}

std::uint16_t controlWord() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

TEST(NumericX87Instructions, FunctionsLeaveTheControlWordAsFound) {
  const std::uint16_t before = controlWord();
  ASSERT_EQ(before & 0x0F3F, 0x033F) << "64-bit precision, rounding to nearest, all masked";
  sine(Hard(2.5f));
  cosine(Hard(-7.0f));
  power(Hard(-3.0f), Hard(2.0f));
  squareRoot(Hard(2.0f));
  errorOf([] { power(ext<Hard>(2.0L), ext<Hard>(40000.0L)); });
  errorOf([] { sine(ext<Hard>(Infinity)); });
  EXPECT_EQ(controlWord(), before);
}

#endif  // VELTRA_HAS_X87

}  // namespace
}  // namespace veltra
