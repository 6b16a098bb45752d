// Each short way of the software engine against the general path of the same operation, on the
// same operands at the short way's edges: exponent fields at the ends of its range and just
// outside them, exponent gaps around the word's width, significands whose dropped bits lie at,
// just below and just above half a unit (with an even and an odd last bit), carries to the next
// power of two, and operands whose results are denormal or overflow. The bits and the error of
// each pair must agree. Integer arithmetic only: these run alike on every host, the ones
// without an x87 among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/numeric_soft.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

namespace detail = numeric::soft::detail;
using detail::ExponentBias;
using detail::IntegerBit;
using numeric::soft::Extended;
using testing::errorOf;

// What an operation gave: its run-time error (0 for none) and, without one, its result's bits.
struct Outcome {
  std::uint16_t error = 0;
  std::uint64_t high = 0, low = 0;
  bool operator==(const Outcome&) const = default;
};
std::uint64_t highBits(Extended x) {
  return x.signExponent();
}
std::uint64_t lowBits(Extended x) {
  return x.significand();
}
std::uint64_t highBits(Single s) {
  return testing::bitsOf(s);
}
std::uint64_t highBits(std::int32_t n) {
  return static_cast<std::uint32_t>(n);
}
std::uint64_t highBits(numeric::Comparison c) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(c));
}
template <class R>
std::uint64_t lowBits(R) {
  return 0;
}
template <class F>
Outcome outcomeOf(F&& operation) {
  Outcome o;
  o.error = errorOf([&] {
    const auto result = operation();
    o.high = highBits(result);
    o.low = lowBits(result);
  });
  return o;
}

// Significands with the patterns the roundings and carries turn on: the lowest and highest of a
// binade, a lone low bit, halves of every word split (the 24-bit Single's too), and a few
// irregular ones.
const std::vector<std::uint64_t> Significands = {
    IntegerBit,         IntegerBit | 1,
    IntegerBit | 3,     ~std::uint64_t{0},
    ~std::uint64_t{1},  0xC000000000000000,
    0x8000000080000000, 0xAAAAAAAAAAAAAAAB,
    0x8000008000000000, 0x8000018000000000,
    0xFFFFFF8000000000, 0xFFFFFF7FFFFFFFFF,
    0x9E3779B97F4A7C15, 0x8000000000000000 | 0x7FFFFFFFFFFFFFFF >> 40};

Extended valueOf(bool negative, unsigned field, std::uint64_t sig) {
  return Extended::fromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field), sig);
}

// Every field and significand with both signs, with every other: the pairs of the table.
template <class F>
void forEachPair(const std::vector<unsigned>& fields, F&& check) {
  std::vector<Extended> values;
  for (const unsigned field : fields)
    for (const std::uint64_t sig : Significands)
      for (const bool negative : {false, true}) values.push_back(valueOf(negative, field, sig));
  // Denormals (field 0, the integer bit clear) at both ends.
  for (const std::uint64_t sig : {std::uint64_t{1}, IntegerBit - 1}) {
    values.push_back(valueOf(false, 0, sig));
    values.push_back(valueOf(true, 0, sig));
  }
  for (const Extended a : values)
    for (const Extended b : values) check(a, b);
}

// Fields around `centre` at the given distances, within the format.
std::vector<unsigned> fieldsAround(unsigned centre, std::initializer_list<int> distances) {
  std::vector<unsigned> fields;
  for (const int d : distances) {
    const int field = static_cast<int>(centre) + d;
    if (field >= 1 && field <= 0x7FFE) fields.push_back(static_cast<unsigned>(field));
  }
  return fields;
}

TEST(SoftwareEngineFastPaths, SumsAndDifferencesTakeTheGeneralPathsBits) {
  // The short way takes fields 65 to 0x7FFC less than 64 apart: its ends, the gaps 0 to 65
  // around the word's width from a middle field, and the extremes whose results overflow or
  // become denormal.
  std::vector<unsigned> fields = {1, 2, 64, 65, 66, 0x7FFB, 0x7FFC, 0x7FFD, 0x7FFE};
  for (const unsigned f : fieldsAround(ExponentBias, {0, -1, -2, -39, -40, -62, -63, -64, -65}))
    fields.push_back(f);
  forEachPair(fields, [](Extended a, Extended b) {
    const auto general = [&](Extended y) {
      return outcomeOf([&] { return detail::addFinite(detail::unpack(a), detail::unpack(y)); });
    };
    ASSERT_EQ(outcomeOf([&] { return a + b; }), general(b))
        << std::hex << a.signExponent() << ' ' << a.significand() << " + " << b.signExponent()
        << ' ' << b.significand();
    ASSERT_EQ(outcomeOf([&] { return a - b; }), general(detail::negated(b)));
  });
}

// Fields of products and quotients: the short way takes fields within 8000 of the bias.
std::vector<unsigned> productFields() {
  std::vector<unsigned> fields = {1, 2, 0x7FFD, 0x7FFE};
  for (const unsigned f : fieldsAround(ExponentBias, {0, 1, -7999, -8000, -8001, 7999, 8000, 8001}))
    fields.push_back(f);
  return fields;
}

TEST(SoftwareEngineFastPaths, ProductsTakeTheGeneralPathsBits) {
  forEachPair(productFields(), [](Extended a, Extended b) {
    ASSERT_EQ(outcomeOf([&] { return a * b; }), outcomeOf([&] {
                return detail::multiplyFinite(detail::unpack(a), detail::unpack(b));
              }))
        << std::hex << a.signExponent() << ' ' << a.significand() << " * " << b.signExponent()
        << ' ' << b.significand();
  });
}

TEST(SoftwareEngineFastPaths, QuotientsTakeTheGeneralPathsBits) {
  forEachPair(productFields(), [](Extended a, Extended b) {
    ASSERT_EQ(outcomeOf([&] { return a / b; }),
              outcomeOf([&] { return detail::divideFinite(detail::unpack(a), detail::unpack(b)); }))
        << std::hex << a.signExponent() << ' ' << a.significand() << " / " << b.signExponent()
        << ' ' << b.significand();
  });
}

TEST(SoftwareEngineFastPaths, StoresToSingleTakeTheGeneralPathsBits) {
  // The short way takes the fields of normal Singles: the ends of that range and past them
  // (denormal Singles down to below the smallest, and the overflow of a carry at the top).
  const std::vector<unsigned> fields =
      fieldsAround(ExponentBias, {-151, -150, -149, -128, -127, -126, -125, 0, 126, 127, 128});
  std::vector<std::uint64_t> sigs = Significands;
  std::mt19937_64 random(20);
  for (int n = 0; n < 64; ++n) sigs.push_back(random() | IntegerBit);
  for (const unsigned field : fields)
    for (const std::uint64_t sig : sigs)
      for (const bool negative : {false, true}) {
        const Extended x = valueOf(negative, field, sig);
        ASSERT_EQ(outcomeOf([&] { return storeSingle(x); }),
                  outcomeOf([&] { return detail::storeSingleOutsideNormalRange(x); }))
            << std::hex << x.signExponent() << ' ' << x.significand();
      }
}

TEST(SoftwareEngineFastPaths, ConversionsToIntegersTakeTheGeneralPathsBits) {
  // The short way takes magnitudes from 1/2 to below 2^31: fields from 1/4 up to 2^32, each
  // with its fraction at, below and above one half, after an even and an odd whole part, and
  // the ends of both integer ranges.
  for (unsigned wholeBits = 0; wholeBits <= 33; ++wholeBits) {
    const unsigned field = ExponentBias - 2 + wholeBits;  // wholeBits - 1 bits above the point
    std::vector<std::uint64_t> sigs = Significands;
    if (wholeBits >= 2 && wholeBits <= 63) {
      const std::uint64_t half = std::uint64_t{1} << (64 - wholeBits);
      for (const std::uint64_t whole : {IntegerBit, IntegerBit | (half << 1)})
        for (const std::uint64_t fraction : {half, half - 1, half + 1})
          sigs.push_back(whole | fraction);
    }
    for (const std::uint64_t sig : sigs)
      for (const bool negative : {false, true}) {
        const Extended x = valueOf(negative, field, sig);
        ASSERT_EQ(outcomeOf([&] { return roundToInt32(x); }), outcomeOf([&] {
                    return detail::roundToRangeGenerally(x, -2147483647 - 1, 2147483647);
                  }))
            << std::hex << x.signExponent() << ' ' << x.significand();
        ASSERT_EQ(outcomeOf([&] { return std::int32_t{roundToInt16(x)}; }),
                  outcomeOf([&] { return detail::roundToRangeGenerally(x, -32768, 32767); }));
      }
  }
}

TEST(SoftwareEngineFastPaths, ComparisonsTakeTheGeneralPathsOrder) {
  forEachPair({1, 2, ExponentBias, ExponentBias + 1, 0x7FFE}, [](Extended a, Extended b) {
    ASSERT_EQ(outcomeOf([&] { return compareValues(a, b); }),
              outcomeOf([&] { return detail::compareGenerally(a, b); }))
        << std::hex << a.signExponent() << ' ' << a.significand() << " <> " << b.signExponent()
        << ' ' << b.significand();
  });
}

TEST(SoftwareEngineFastPaths, RoundAndPackInTheNormalRangeIsTheGeneralRounding) {
  // Tails at, below and above half a unit, none, and sticky bits alone; the fields at both ends
  // of the normal range, where a carry out of the significand overflows.
  const std::vector<std::uint64_t> tails = {
      0, 1, IntegerBit - 1, IntegerBit, IntegerBit | 1, ~std::uint64_t{0}};
  for (const unsigned field : {1u, 2u, unsigned{ExponentBias}, 0x7FFDu, 0x7FFEu})
    for (const std::uint64_t sig : Significands)
      for (const std::uint64_t tail : tails)
        for (const std::uint16_t sign : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
          ASSERT_EQ(outcomeOf([&] { return detail::roundPackExtended(sign, field, sig, tail); }),
                    outcomeOf([&] { return detail::roundPackGenerally(sign, field, sig, tail); }))
              << std::hex << field << ' ' << sig << ' ' << tail;
        }
}

}  // namespace
}  // namespace veltra
