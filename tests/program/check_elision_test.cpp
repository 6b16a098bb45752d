// The sums, differences and products of two Singles go without a result check, and their powers
// test the Singles (runtime/numeric_finite.h). The operand classes of every such operation give the
// same result with and without the check, and never an error for finite operands; for the operands
// that a Single cannot hold in this program (an infinity or a NaN) the store that follows raises
// what the check would have. And the errors that can arise in the element step still end the
// program with the same error at the same line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "animation/program.h"
#include "runtime/numeric_finite.h"
#include "runtime/runtime.h"
#include "tests/support/fakes.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::bitsOf;
using testing::errorOf;
using testing::sameBits;

template <class X>
class CheckElision : public ::testing::Test {};

#ifdef VELTRA_HAS_X87
using Engines = ::testing::Types<numeric::x87::Extended, numeric::soft::Extended>;
#else
using Engines = ::testing::Types<numeric::soft::Extended>;
#endif
TYPED_TEST_SUITE(CheckElision, Engines);

using Limits = std::numeric_limits<Single>;

// Every class of finite Single: zeros, the smallest and largest denormals, the smallest normal,
// one and its neighbour, the largest finite value, and the program's own constants; each with
// both signs.
std::vector<Single> finiteClasses() {
  const Single magnitudes[] = {0.0f,
                               Limits::denorm_min(),
                               Limits::min() - Limits::denorm_min(),
                               Limits::min(),
                               1.0f,
                               std::nextafter(1.0f, 2.0f),
                               Limits::max(),
                               std::nextafter(Limits::max(), 0.0f),
                               PhaseStep,
                               PhaseLimit,
                               ShrinkStep,
                               CentreX,
                               CentreY,
                               499.99997f};
  std::vector<Single> values;
  for (const Single m : magnitudes) {
    values.push_back(m);
    values.push_back(-m);
  }
  return values;
}

enum class Operation { Add, Subtract, Multiply };
constexpr Operation Operations[] = {Operation::Add, Operation::Subtract, Operation::Multiply};

// op applied to a and b, its result handed to then.
template <class T, class Then>
auto apply(Operation op, T a, T b, Then then) {
  switch (op) {
    case Operation::Add:
      return then(a + b);
    case Operation::Subtract:
      return then(a - b);
    case Operation::Multiply:
      break;
  }
  return then(a * b);
}

template <class X>
X checked(Operation op, Single a, Single b) {
  return apply(op, X(a), X(b), [](X r) { return r; });
}

template <class X>
X unchecked(Operation op, Single a, Single b) {
  using Finite = numeric::FiniteSingle<X>;
  return apply(op, Finite(a), Finite(b), [](auto r) { return X(r); });
}

// The unchecked operation stored at once: the Single arithmetic of the host.
template <class X>
Single storedUnchecked(Operation op, Single a, Single b) {
  using Finite = numeric::FiniteSingle<X>;
  return apply(op, Finite(a), Finite(b), [](auto r) { return storeSingle(r); });
}

// The checked operation never fails on finite Singles and gives the bits of the unchecked one;
// the store after it fails exactly when the store after the unchecked one does, with the same
// Single otherwise.
template <class X>
void expectSameWithoutCheck(Single a, Single b) {
  for (const Operation op : Operations) {
    SCOPED_TRACE(::testing::Message()
                 << "operation " << static_cast<int>(op) << " of " << a << " and " << b);
    X withCheck;
    ASSERT_EQ(errorOf([&] { withCheck = checked<X>(op, a, b); }), 0);
    const X withoutCheck = unchecked<X>(op, a, b);
    EXPECT_TRUE(sameBits(withCheck, withoutCheck));
    Single storedChecked = 0, storedWidened = 0, storedAtOnce = 0;
    const std::uint16_t storeError = errorOf([&] { storedChecked = storeSingle(withCheck); });
    EXPECT_EQ(errorOf([&] { storedWidened = storeSingle(withoutCheck); }), storeError);
    EXPECT_EQ(errorOf([&] { storedAtOnce = storedUnchecked<X>(op, a, b); }), storeError);
    EXPECT_EQ(bitsOf(storedChecked), bitsOf(storedWidened));
    EXPECT_EQ(bitsOf(storedChecked), bitsOf(storedAtOnce));
  }
}

TYPED_TEST(CheckElision, EveryClassOfFiniteSinglesGivesTheCheckedResultWithoutError) {
  const std::vector<Single> classes = finiteClasses();
  for (const Single a : classes)
    for (const Single b : classes) expectSameWithoutCheck<TypeParam>(a, b);
}

TYPED_TEST(CheckElision, RandomFiniteSinglesGiveTheCheckedResultWithoutError) {
  std::mt19937 random(20240611);
  const auto finiteSingle = [&] {
    for (;;) {
      const Single s = std::bit_cast<Single>(static_cast<std::uint32_t>(random()));
      if (std::isfinite(s)) return s;
    }
  };
  for (int n = 0; n < 5000; ++n) expectSameWithoutCheck<TypeParam>(finiteSingle(), finiteSingle());
  // Operands of nearby exponents, whose exact sums and products lie close to the midpoints
  // between Singles, and results near the ends of the Single range.
  std::uniform_int_distribution<std::uint32_t> significand(0, 0x7FFFFF), exponent(0, 8);
  for (const std::uint32_t base : {0x3F800000u, 0x00000000u, 0x7B000000u, 0x0C000000u}) {
    for (int n = 0; n < 3000; ++n) {
      const auto near = [&] {
        const std::uint32_t bits = base + (exponent(random) << 23) + significand(random);
        return std::bit_cast<Single>(bits | static_cast<std::uint32_t>(random() & 1u) << 31);
      };
      expectSameWithoutCheck<TypeParam>(near(), near());
    }
  }
}

// Outside what the program's Singles can hold: the check raises on the operation, the unchecked
// result raises the same error on the store that follows it at once.
TYPED_TEST(CheckElision, AnInfinityOrNaNOperandFailsTheStoreWithTheCheckedError) {
  using X = TypeParam;
  const Single nonFinite[] = {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()};
  std::vector<Single> others = finiteClasses();
  others.insert(others.end(), std::begin(nonFinite), std::end(nonFinite));
  for (const Single a : nonFinite) {
    for (const Single b : others) {
      for (const Operation op : Operations) {
        SCOPED_TRACE(::testing::Message()
                     << "operation " << static_cast<int>(op) << " of " << a << " and " << b);
        const std::uint16_t withCheck = errorOf([&] { storeSingle(checked<X>(op, a, b)); });
        EXPECT_EQ(withCheck, Overflow);
        EXPECT_EQ(errorOf([&] { storeSingle(unchecked<X>(op, a, b)); }), withCheck);
        EXPECT_EQ(errorOf([&] { storeSingle(unchecked<X>(op, b, a)); }), withCheck);
        EXPECT_EQ(errorOf([&] { storedUnchecked<X>(op, a, b); }), withCheck);
        EXPECT_EQ(errorOf([&] { storedUnchecked<X>(op, b, a); }), withCheck);
      }
    }
  }
}

// The power of two Singles tests its operands on the Singles themselves: every class of Single
// as base and as exponent (an infinity and a NaN too, and exponents integral, odd and not) gives
// the result and the error of the power of the widened values.
TYPED_TEST(CheckElision, PowerOfSinglesGivesThePowerOfTheWidenedValues) {
  using X = TypeParam;
  using Finite = numeric::FiniteSingle<X>;
  std::vector<Single> classes = finiteClasses();
  for (const Single s : {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(), 2.0f, 3.0f,
                         0.5f, 1.5f, 30.0f, 0x1p63f, -0x1p70f})
    classes.push_back(s);
  for (const Single base : classes) {
    for (const Single exponent : classes) {
      SCOPED_TRACE(::testing::Message() << base << " to the " << exponent);
      X full, fromSingles;
      const std::uint16_t fullError = errorOf([&] { full = power(X(base), X(exponent)); });
      EXPECT_EQ(errorOf([&] { fromSingles = power(Finite(base), Finite(exponent)); }), fullError);
      if (fullError == 0) {
        EXPECT_TRUE(sameBits(full, fromSingles));
      }
    }
  }
}

// Two powers to one exponent, side by side: the values of the two powers one after the other,
// and the error of the first that fails, for every class of base and exponent. The exponents
// 200 and -200 of the base 2^100 leave the Extended range only at the scaling.
TYPED_TEST(CheckElision, PowersSideBySideGiveThePowersInTurn) {
  using X = TypeParam;
  using Finite = numeric::FiniteSingle<X>;
  std::vector<Single> bases = finiteClasses();
  for (const Single s : {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(), 0x1p100f,
                         -0x1p100f, -3.0f, 30.0f})
    bases.push_back(s);
  std::vector<Single> exponents = bases;
  for (const Single s : {2.0f, 3.0f, 0.5f, -1.5f, 200.0f, -200.0f, 0x1p63f, -0x1p70f})
    exponents.push_back(s);
  for (const Single exponent : exponents) {
    for (const Single first : bases) {
      for (const Single second : bases) {
        SCOPED_TRACE(::testing::Message() << first << " and " << second << " to the " << exponent);
        X one, two;
        const std::uint16_t inTurn = errorOf([&] {
          one = power(X(first), X(exponent));
          two = power(X(second), X(exponent));
        });
        numeric::Powers<X> both{};
        ASSERT_EQ(errorOf([&] { both = powers(Finite(first), Finite(second), Finite(exponent)); }),
                  inTurn);
        if (inTurn == 0) {
          EXPECT_TRUE(sameBits(both.first, one));
          EXPECT_TRUE(sameBits(both.second, two));
        }
      }
    }
  }
}

// --- The element step's errors, at their lines --------------------------------------------

// One element step from a state that the program never reaches, set by `corrupt`.
struct ErrorCase {
  const char* what;
  std::function<void(ProgramState&)> corrupt;
  std::uint16_t error;
  std::uint8_t line;
};

constexpr Single NaN = Limits::quiet_NaN();
constexpr Single Infinity = Limits::infinity();

const std::vector<ErrorCase>& errorCases() {
  static const std::vector<ErrorCase> cases = {
      {"phase NaN: the sum stored", [](ProgramState& p) { p.spiral.phase = NaN; }, Overflow, 9},
      {"phase infinite: the sum stored", [](ProgramState& p) { p.spiral.phase = Infinity; },
       Overflow, 9},
      {"element 91", [](ProgramState& p) { p.elementIndex = 91; }, SubscriptOutOfRange, 11},
      {"element 40000: the index conversion", [](ProgramState& p) { p.elementIndex = 40000; },
       Overflow, 11},
      {"element NaN: the angle's quotient", [](ProgramState& p) { p.elementIndex = NaN; }, Overflow,
       11},
      {"angle beyond 2^31", [](ProgramState& p) { p.elementIndex = 2e10f; }, IllegalFunctionCall,
       11},
      {"radius infinite: the difference stored",
       [](ProgramState& p) { p.spiral.radius[1] = Infinity; }, Overflow, 16},
      {"old point NaN: the erase coordinate stored",
       [](ProgramState& p) { p.spiral.shownX[1] = NaN; }, Overflow, 20},
      {"erase link infinite", [](ProgramState& p) { p.spiral.prevShownY = -Infinity; }, Overflow,
       20},
      {"draw link infinite", [](ProgramState& p) { p.spiral.prevPointY = -Infinity; }, Overflow,
       21},
      {"point beyond 32 bits: the coordinate conversion",
       [](ProgramState& p) { p.spiral.radius[1] = 3e38f; }, Overflow, 21},
      {"colour beyond 16 bits: element 45 keeps it",
       [](ProgramState& p) {
         p.elementIndex = 45;
         p.spiral.colour = 1e6f;
       },
       Overflow, 21},
  };
  return cases;
}

TYPED_TEST(CheckElision, ErrorsOfTheElementStepAreRaisedAtTheirLines) {
  for (const ErrorCase& c : errorCases()) {
    SCOPED_TRACE(c.what);
    testing::ProgramHarness h;
    runToEnd(*h.rt, h.environment, [&](Runtime& rt) {
      setGraphicsMode(rt, GraphicsModeNumber);
      ProgramState& p = *h.program;
      p.elementIndex = 1;
      for (int i = 1; i <= 90; ++i) p.spiral.radius[static_cast<std::size_t>(i)] = 300;
      p.spiral.colour = 1;
      c.corrupt(p);
      stepElement<TypeParam>(rt, p);
    });
    EXPECT_EQ(h.rt->lifetime.errorCode, c.error);
    EXPECT_EQ(h.rt->lifetime.currentLine, c.line);
    // The failure address names the line: 1000:00LL.
    const std::string address =
        "1000:00" + std::to_string(c.line / 10) + std::to_string(c.line % 10);
    EXPECT_NE(h.console.output.find(" at address " + address), std::string::npos)
        << h.console.output;
  }
}

}  // namespace
}  // namespace veltra
