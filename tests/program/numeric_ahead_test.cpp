// The sine and cosine worked out ahead (anticipateSineAndCosine): a later call of either finds
// the same bits it would have computed itself, whatever was worked out ahead, and working out
// ahead raises nothing, whatever the argument.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/numeric_finite.h"
#include "runtime/numeric_soft_stand_ins.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::errorOf;
using testing::sameBits;

template <class X>
class SineCosineAhead : public ::testing::Test {};

#ifdef VELTRA_HAS_X87
using Engines = ::testing::Types<numeric::x87::Extended, numeric::soft::Extended>;
#else
using Engines = ::testing::Types<numeric::soft::Extended>;
#endif
TYPED_TEST_SUITE(SineCosineAhead, Engines);

// Angles as the element step forms them, i / 5 + phase, and a few far ones, with both signs.
template <class X>
std::vector<X> angles() {
  std::vector<X> values;
  for (const Single phase : {0.0f, 0.0003f, 7.3215f, 12.559938f})
    for (int i = 1; i <= 90; i += 7) {
      const X angle = X(static_cast<Single>(i)) / X(Single{5}) + X(phase);
      values.push_back(angle);
      values.push_back(X(Single{0}) - angle);
    }
  for (const Single far : {1e-30f, 1e6f, 0x1p31f}) values.push_back(X(far));  // reduced too
  return values;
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

TYPED_TEST(SineCosineAhead, ResultsAreTheSameWhateverWasWorkedOutAhead) {
  using X = TypeParam;
  const std::vector<X> all = angles<X>();
  for (const X x : all) {
    const X unrelated = X(Single{0.5f});
    const auto [s, c] = freshSineAndCosine(x);
    for (const X ahead : {x, X(Single{0}) - x, unrelated}) {
      anticipateSineAndCosine(ahead);
      EXPECT_TRUE(sameBits(cosine(x), c));
      EXPECT_TRUE(sameBits(sine(x), s));
      anticipateSineAndCosine(ahead);
      EXPECT_TRUE(sameBits(sine(x), s));
      EXPECT_TRUE(sameBits(cosine(x), c));
    }
  }
}

TYPED_TEST(SineCosineAhead, ArgumentsTheFunctionsRefuseRaiseNothingAhead) {
  using X = TypeParam;
  using Limits = std::numeric_limits<Single>;
  for (const Single refused : {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(),
                               std::nextafter(0x1p31f, 0x1p32f)}) {
    EXPECT_EQ(errorOf([&] { anticipateSineAndCosine(X(refused)); }), 0) << refused;
    EXPECT_NE(errorOf([&] { sine(X(refused)); }), 0) << refused;
  }
  // Zero and denormals: nothing to work out; the functions' own rows still hold.
  for (const Single tiny : {0.0f, -0.0f, Limits::denorm_min()}) {
    EXPECT_EQ(errorOf([&] { anticipateSineAndCosine(X(tiny)); }), 0);
    EXPECT_TRUE(sameBits(sine(X(tiny)), X(tiny)));
    EXPECT_TRUE(sameBits(cosine(X(tiny)), X(Single{1})));
  }
}

#ifdef VELTRA_HAS_X87
// The hardware engine works out two arguments at once, and keeps both: whatever pair was worked
// out, and whatever single angle came after it, every sine and cosine is the one computed fresh.
TEST(SineCosineAheadInPairs, ResultsAreTheSameWhateverPairWasWorkedOutAhead) {
  using X = numeric::x87::Extended;
  const std::vector<X> all = angles<X>();
  const X unrelated = X(Single{0.5f});
  for (std::size_t n = 0; n < all.size(); ++n) {
    const X x = all[n], y = all[(n * 7 + 3) % all.size()];
    const auto [sineX, cosineX] = freshSineAndCosine(x);
    const auto [sineY, cosineY] = freshSineAndCosine(y);
    for (const auto& [first, second] :
         {std::pair{x, y}, std::pair{y, x}, std::pair{x, x}, std::pair{X(Single{0}) - x, y}}) {
      anticipateSineAndCosine(first, second);
      EXPECT_TRUE(sameBits(cosine(x), cosineX));
      EXPECT_TRUE(sameBits(sine(y), sineY));
      EXPECT_TRUE(sameBits(sine(unrelated), freshSineAndCosine(unrelated).first));
      EXPECT_TRUE(sameBits(sine(x), sineX));
      EXPECT_TRUE(sameBits(cosine(y), cosineY));
    }
  }
}

// A pair with an argument that the functions refuse or do not reduce: nothing is raised, and
// the other argument still gives what the functions give.
TEST(SineCosineAheadInPairs, APairWithAnArgumentTheFunctionsRefuseRaisesNothing) {
  using X = numeric::x87::Extended;
  using Limits = std::numeric_limits<Single>;
  const X reduced = X(Single{2.6f});
  const auto [sineReduced, cosineReduced] = freshSineAndCosine(reduced);
  for (const Single other : {Limits::infinity(), Limits::quiet_NaN(), 0.0f, Limits::denorm_min(),
                             std::nextafter(0x1p31f, 0x1p32f)}) {
    for (const auto& [first, second] : {std::pair{reduced, X(other)}, std::pair{X(other), reduced}})
      EXPECT_EQ(errorOf([&] { anticipateSineAndCosine(first, second); }), 0) << other;
    EXPECT_TRUE(sameBits(sine(reduced), sineReduced));
    EXPECT_TRUE(sameBits(cosine(reduced), cosineReduced));
  }
}
#endif

}  // namespace
}  // namespace veltra
