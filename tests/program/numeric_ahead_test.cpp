// The sine and cosine worked out ahead (the runs of angles, and the hardware engine's angles
// handed over early): a later call of either finds the same bits it would have computed itself,
// whatever was worked out ahead, and working out ahead raises nothing, whatever the operands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/numeric_angles.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::errorOf;
using testing::sameBits;

template <class X>
class SteppedAngles : public ::testing::Test {};

#ifdef VELTRA_HAS_X87
using Engines = ::testing::Types<numeric::x87::Extended, numeric::soft::Extended>;
#else
using Engines = ::testing::Types<numeric::soft::Extended>;
#endif
TYPED_TEST_SUITE(SteppedAngles, Engines);

// Angles as the element step forms them, i / 5 + phase, and a few far ones (divisor 1, phase
// 0), with both signs.
std::vector<numeric::AngleOperands> angleOperands() {
  std::vector<numeric::AngleOperands> operands;
  for (const Single phase : {0.0f, 0.0003f, 7.3215f, 12.559938f})
    for (int i = 1; i <= 90; i += 7) {
      const auto index = static_cast<Single>(i);
      operands.push_back({index, 5, phase});
      operands.push_back({-index, 5, -phase});
    }
  for (const Single far : {1e-30f, 1e6f, 0x1p31f}) operands.push_back({far, 1, 0});
  return operands;
}
template <class X>
X angleOf(numeric::AngleOperands x) {
  return X(x.index) / X(x.divisor) + X(x.phase);
}

// The sine and cosine of x as the engine computes them with nothing kept: for the hardware
// engine its method itself, for the software engine (which works nothing out ahead) its calls.
template <class X>
std::pair<X, X> freshSineAndCosine(X x) {
#ifdef VELTRA_HAS_X87
  if constexpr (std::is_same_v<X, numeric::x87::Extended>) {
    const auto both = numeric::x87::detail::sineAndCosineOfMagnitude(__builtin_fabsl(x.value));
    return {X::fromLongDouble(x.value < 0 ? -both.sine : both.sine),
            X::fromLongDouble(both.cosine)};
  }
#endif
  return {sine(x), cosine(x)};
}

// Angles of a run as the element step hands them over, element after element, cosine then sine:
// through the end of the count, a phase set back (the run left and taken up again) and a sine of
// another angle between two calls. Every result is the one computed fresh.
TYPED_TEST(SteppedAngles, EveryResultIsTheFreshOneWhereverTheRunGoes) {
  using X = TypeParam;
  numeric::SteppedAngle<X> angle{Single{85}, Single{5}, Single{12.5590f}, Single{0.0003f},
                                 Single{90}};
  for (int n = 0; n < 30; ++n) {
    const auto [s, c] = freshSineAndCosine(angle.value());
    EXPECT_TRUE(sameBits(cosine(angle), c)) << n;
    EXPECT_TRUE(sameBits(sine(angle), s)) << n;
    if (n == 13) {
      const X other = X(Single{0.5f});
      EXPECT_TRUE(sameBits(sine(other), freshSineAndCosine(other).first));
    }
    angle = angle.next();
    if (n == 7 || n == 20) angle.phase = 0;  // set back: the run left
  }
  EXPECT_EQ(angle.index, Single{25});  // 85 to 90, then 1 on
}

#ifdef VELTRA_HAS_X87
// Whatever pair was handed over, and whatever single angle came between, every sine and cosine
// is the one computed fresh, whether a power worked the pair out or the calls came first.
TEST(SineCosineHandedOver, ResultsAreTheSameWhateverPairWasHandedOver) {
  using X = numeric::x87::Extended;
  const std::vector<numeric::AngleOperands> all = angleOperands();
  const X unrelated = X(Single{0.5f}), two = X(Single{2});
  for (std::size_t n = 0; n < all.size(); ++n) {
    const numeric::AngleOperands xOperands = all[n], yOperands = all[(n * 7 + 3) % all.size()];
    const X x = angleOf<X>(xOperands), y = angleOf<X>(yOperands);
    const auto [sineX, cosineX] = freshSineAndCosine(x);
    const auto [sineY, cosineY] = freshSineAndCosine(y);
    for (const auto& [first, second] :
         {std::pair{xOperands, yOperands}, std::pair{yOperands, xOperands},
          std::pair{xOperands, xOperands}}) {
      for (const bool byPower : {false, true}) {
        handOverSineAndCosine(x, first, second);
        if (byPower) numeric::x87::powersOfSingles(Single{3}, Single{4}, Single{2});
        EXPECT_TRUE(sameBits(cosine(x), cosineX));
        EXPECT_TRUE(sameBits(sine(y), sineY));
        EXPECT_TRUE(sameBits(sine(unrelated), freshSineAndCosine(unrelated).first));
        EXPECT_TRUE(sameBits(sine(x), sineX));
        EXPECT_TRUE(sameBits(cosine(y), cosineY));
        EXPECT_TRUE(sameBits(cosine(two), freshSineAndCosine(two).second));
      }
    }
  }
}

// Operands that are not finite, a zero divisor, or an angle the functions refuse or do not
// reduce: nothing is raised, at the hand-over nor where it would be worked out, and the other
// angle still gives what the functions give.
TEST(SineCosineHandedOver, OperandsTheFunctionsRefuseRaiseNothing) {
  using X = numeric::x87::Extended;
  using Limits = std::numeric_limits<Single>;
  const numeric::AngleOperands reducedOperands{13, 5, 0};
  const X reduced = angleOf<X>(reducedOperands);
  const auto [sineReduced, cosineReduced] = freshSineAndCosine(reduced);
  const Single inf = Limits::infinity(), nan = Limits::quiet_NaN();
  for (const numeric::AngleOperands other :
       std::initializer_list<numeric::AngleOperands>{{inf, 5, 0},
                                                     {1, 5, nan},
                                                     {1, 0, 0},
                                                     {inf, inf, 0},
                                                     {Limits::signaling_NaN(), 5, 0},
                                                     {0, 5, 0},
                                                     {Limits::denorm_min(), 1, 0},
                                                     {std::nextafter(0x1p31f, 0x1p32f), 1, 0}}) {
    for (const auto& [first, second] :
         {std::pair{reducedOperands, other}, std::pair{other, reducedOperands}}) {
      EXPECT_EQ(errorOf([&] {
                  handOverSineAndCosine(reduced, first, second);
                  numeric::x87::powersOfSingles(Single{3}, Single{4}, Single{2});
                }),
                0);
      EXPECT_TRUE(sameBits(sine(reduced), sineReduced));
      EXPECT_TRUE(sameBits(cosine(reduced), cosineReduced));
    }
  }
}
#endif

}  // namespace
}  // namespace veltra
