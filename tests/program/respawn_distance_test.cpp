// Line 19's test, isWithinRespawnDistance: for every point, the answer and the error of the
// program's own operations (pointX ^ 2, pointY ^ 2, their sum, its root, compared with 30),
// whether it takes them or decides from the squares in double. The points that matter lie next
// to the circle of radius 30, where the two ways are closest to disagreeing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "animation/spiral.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::errorOf;

template <class X>
class RespawnDistanceTest : public ::testing::Test {};

#ifdef VELTRA_HAS_X87
using Engines = ::testing::Types<numeric::x87::Extended, numeric::soft::Extended>;
#else
using Engines = ::testing::Types<numeric::soft::Extended>;
#endif
TYPED_TEST_SUITE(RespawnDistanceTest, Engines);

// The program's operations in turn, each with its own checks.
template <class X>
bool programDistanceIsBelowLimit(Single x, Single y) {
  const X squareX = power(X(x), X(DistanceExponent));
  const X squareY = power(X(y), X(DistanceExponent));
  const X distance = squareRoot(squareX + squareY);
  return compareValues(distance, X(RespawnDistance)) == numeric::Comparison::Less;
}

using Point = std::pair<Single, Single>;

Single ulpsAway(Single value, int ulps) {
  const Single direction = ulps < 0 ? -INFINITY : INFINITY;
  for (int n = 0; n < std::abs(ulps); ++n) value = std::nextafter(value, direction);
  return value;
}

// Points on and a few units in the last place off the circle, at angles all round it (where
// x and y both carry rounding), on the axes and at the exact 18-24-30 triangles.
std::vector<Point> pointsNearTheCircle() {
  std::vector<Point> points;
  for (const Point& exact : {Point{30, 0}, Point{0, -30}, Point{-18, 24}, Point{24, 18}})
    for (int ulps = -3; ulps <= 3; ++ulps)
      points.push_back({ulpsAway(exact.first, ulps), exact.second});
  for (int step = 0; step < 720; ++step) {
    const double angle = step * (3.14159265358979 / 360);
    const auto x = static_cast<Single>(30 * std::cos(angle));
    const auto y = static_cast<Single>(30 * std::sin(angle));
    for (int ulps = -2; ulps <= 2; ++ulps) points.push_back({x, ulpsAway(y, ulps)});
  }
  return points;
}

TYPED_TEST(RespawnDistanceTest, AgreesWithTheProgramsOperationsNextToTheLimit) {
  using X = TypeParam;
  int inside = 0, outside = 0;
  for (const auto& [x, y] : pointsNearTheCircle()) {
    const bool expected = programDistanceIsBelowLimit<X>(x, y);
    EXPECT_EQ(isWithinRespawnDistance<X>(x, y), expected) << x << ", " << y;
    (expected ? inside : outside) += 1;
  }
  EXPECT_GT(inside, 100);  // the table reaches both sides of the limit
  EXPECT_GT(outside, 100);
}

TYPED_TEST(RespawnDistanceTest, AgreesWithTheProgramsOperationsFarFromTheLimit) {
  using X = TypeParam;
  using Limits = std::numeric_limits<Single>;
  const Single denormal = Limits::denorm_min(), largest = Limits::max();
  for (const auto& [x, y] :
       {Point{0, 0}, Point{-0.0f, -0.0f}, Point{denormal, -denormal}, Point{1e-20f, 0},
        Point{-1, 29.98f}, Point{21.2f, 21.2f}, Point{500, -500}, Point{largest, -largest},
        Point{-largest, 0}, Point{0, 1e30f}})
    EXPECT_EQ(isWithinRespawnDistance<X>(x, y), (programDistanceIsBelowLimit<X>(x, y)))
        << x << ", " << y;
}

// A point is never infinite or NaN in the program; were it ever, the answer would be the
// program's error.
TYPED_TEST(RespawnDistanceTest, APointThatIsNotFiniteRaisesTheProgramsError) {
  using X = TypeParam;
  const Single infinity = INFINITY, nan = NAN;
  for (const auto& [x, y] : {Point{infinity, 0}, Point{0, -infinity}, Point{nan, 1}, Point{1, nan},
                             Point{-infinity, infinity}}) {
    const std::uint16_t expected = errorOf([&] { programDistanceIsBelowLimit<X>(x, y); });
    EXPECT_NE(expected, 0);
    EXPECT_EQ(errorOf([&] { isWithinRespawnDistance<X>(x, y); }), expected) << x << ", " << y;
  }
}

}  // namespace
}  // namespace veltra
