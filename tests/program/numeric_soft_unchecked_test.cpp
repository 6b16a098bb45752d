// The software engine's sums, differences and products of two Singles without the check take a
// shorter way for operands of nearby exponents: the same bits as the checked operations there,
// where cancellation and carries happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>

#include "runtime/numeric.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using numeric::soft::Extended;
using testing::sameBits;

TEST(SoftwareEngineWithoutCheck, NearbyExponentsGiveTheCheckedBits) {
  std::mt19937 random(17);
  for (int n = 0; n < 200000; ++n) {
    // mt19937 gives 32-bit values in a wider type.
    const auto first = static_cast<std::uint32_t>(random()),
               second = static_cast<std::uint32_t>(random());
    // The second exponent within 45 of the first (up to 2^-149 denormals and their neighbours),
    // often equal: cancellation; the low significand bits often all ones: carries.
    const std::uint32_t field = (first >> 23) & 0xFF;
    const int offset = static_cast<int>(second % 91) - 45;
    const int otherField = std::clamp(static_cast<int>(field) + (n % 4 == 0 ? 0 : offset), 0, 254);
    const std::uint32_t fraction = n % 8 == 0 ? 0x7FFFFF : (second >> 7) & 0x7FFFFF;
    const Single a = std::bit_cast<Single>(field == 255 ? first & 0xBF7FFFFF : first);
    const Single b = std::bit_cast<Single>((second & 0x80000000u) |
                                           (static_cast<std::uint32_t>(otherField) << 23) |
                                           (n % 16 == 1 ? (first & 0x7FFFFF) : fraction));
    SCOPED_TRACE(::testing::Message() << a << " and " << b);
    ASSERT_TRUE(sameBits(addWithoutCheck(Extended(a), Extended(b)), Extended(a) + Extended(b)));
    ASSERT_TRUE(
        sameBits(subtractWithoutCheck(Extended(a), Extended(b)), Extended(a) - Extended(b)));
    ASSERT_TRUE(
        sameBits(multiplyWithoutCheck(Extended(a), Extended(b)), Extended(a) * Extended(b)));
  }
}

}  // namespace
}  // namespace veltra
