// The software engine against the hardware engine on this machine, in the manner of reference
// floating-point test suites: per operation, operands from boundary patterns (exponents at the
// edges of the Single range and of the 16- and 32-bit integer ranges, the Extended range's own
// edges, significands with runs of ones and zeros, near-halfway quotients, roots and stores,
// signed zeros, denormals, infinities, NaNs and the encodings the x87 refuses) and weighted
// random cases; results compared bit for bit, errors included. Then the elementary functions,
// whose last bits may differ (the x87's are not always correctly rounded): how often they do,
// by how much, and how often a stored Single differs. Last, the whole animation under both
// engines, frame by frame.
//
// The normal run takes a few seconds. The soak multiplies every count: VELTRA_SOAK=N (N >= 2,
// e.g. 40: millions of cases, 100,000 frames for five clocks); `cmake --build <dir> --target
// soak` runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/numeric_soft_primitives.h"
#include "tests/support/fakes.h"

#ifdef VELTRA_HAS_X87

namespace veltra {
namespace {

using Soft = numeric::soft::Extended;
using Hard = numeric::x87::Extended;

// --- Scale of the run --------------------------------------------------------------------------

long soakScale() {
  const char* text = std::getenv("VELTRA_SOAK");
  const long scale = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
  return scale > 1 ? scale : 1;
}
bool soaking() {
  return soakScale() > 1;
}
long cases(long normal) {
  return normal * soakScale();
}

// --- Outcomes: a result's bits or the error it raised -------------------------------------------

struct Outcome {
  std::uint16_t error = 0;  // the run-time error, 0 for a result
  std::uint16_t signExponent = 0;
  std::uint64_t bits = 0;  // significand, Single bits or integer
  bool operator==(const Outcome&) const = default;
};

template <class E>
Outcome outcomeOf(E value) {
  return {0, value.signExponent(), value.significand()};
}
Outcome outcomeOf(Single value) {
  return {0, 0, std::bit_cast<std::uint32_t>(value)};
}
Outcome outcomeOf(std::int32_t value) {
  return {0, 0, static_cast<std::uint32_t>(value)};
}
Outcome outcomeOf(std::int16_t value) {
  return {0, 0, static_cast<std::uint16_t>(value)};
}
Outcome outcomeOf(numeric::Comparison value) {
  return {0, 0, static_cast<std::uint64_t>(static_cast<int>(value) + 1)};
}

template <class F>
Outcome run(F&& call) {
  try {
    return outcomeOf(call());
  } catch (const ProgramEnd& end) {
    return {end.errorCode, 0, 0};
  }
}

// An Extended operand as bits, loaded into either engine.
struct Bits {
  std::uint16_t signExponent;
  std::uint64_t significand;
  Soft soft() const { return Soft::fromBits(signExponent, significand); }
  Hard hard() const { return Hard::fromBits(signExponent, significand); }
};

std::string describe(Bits b) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64 " (%.21Lg)", b.signExponent, b.significand,
                b.hard().value);
  return text;
}
std::string describe(const Outcome& o) {
  char text[64];
  if (o.error != 0)
    std::snprintf(text, sizeof text, "error %u", o.error);
  else
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64, o.signExponent, o.bits);
  return text;
}

// --- The operand generator ----------------------------------------------------------------------

constexpr int Bias = 16383;
constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t word() { return rng_(); }
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  // A significand with the integer bit set, from one of the patterns.
  std::uint64_t significand() {
    switch (below(10)) {
      case 0:
        return ~std::uint64_t{0};  // all ones
      case 1:
        return IntegerBit | (word() >> below(64));  // a run of zeros after the integer bit
      case 2:
        return IntegerBit | (word() & 0xFF);  // nearly a power of two
      case 3:
        return runs();
      case 4:
        return runs();
      case 5:
        return IntegerBit | (word() << 40);  // a Single's significand
      case 6:
        return singleNearHalfway();
      default:
        return IntegerBit | word();
    }
  }

  // The biased exponent field, weighted towards the edges that matter.
  int exponentField() {
    switch (below(16)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return Bias - 10 + below(21);  // around 1
      case 4:
      case 5:
        return Bias - 70 + below(141);  // the animation's range
      case 6:
        return Bias + edge({-151, -150, -149, -127, -126, -125, 126, 127, 128}) + below(3) - 1;
      case 7:
        return Bias + edge({14, 15, 16, 30, 31, 32, 62, 63, 64}) + below(3) - 1;
      case 8:
        return 0;  // zero or denormal
      case 9:
        return 1 + below(3);  // smallest normals
      case 10:
        return 0x7FFE - below(3);  // largest finite
      case 11:
        return below(64) == 0 ? 0x7FFF : Bias + below(9) - 4;  // now and then non-finite
      default:
        return 1 + below(0x7FFE);
    }
  }

  Bits next() {
    const std::uint16_t sign = below(2) != 0 ? 0x8000 : 0;
    const int field = exponentField();
    std::uint64_t sig = significand();
    if (field == 0) {
      sig = below(8) == 0 ? 0 : sig >> below(65 - 1);  // zeros, denormals, pseudo-denormals
    } else if (field == 0x7FFF) {
      sig = below(2) == 0 ? IntegerBit : IntegerBit | (word() >> 1) | 1;  // infinity or NaN
    } else if (below(200) == 0) {
      sig &= ~IntegerBit;  // an unnormal: refused by the x87
    }
    return {static_cast<std::uint16_t>(sign | field), sig};
  }

  // A second operand: independent, or close to the first (same exponent, neighbouring
  // significand, the negation), for cancellations, ties and equal values.
  Bits partner(Bits a) {
    switch (below(6)) {
      case 0:
        return {static_cast<std::uint16_t>(a.signExponent ^ 0x8000), a.significand};
      case 1:
        return {a.signExponent, a.significand + static_cast<std::uint64_t>(below(5)) - 2};
      case 2: {
        const int shift = 60 + below(8);  // exponents 60 to 67 apart: the sticky bit's edge
        const int field = (a.signExponent & 0x7FFF) - shift;
        if (field <= 0) break;
        return {static_cast<std::uint16_t>(((a.signExponent & 0x8000) ^ (below(2) << 15)) | field),
                significand()};
      }
      default:
        break;
    }
    return next();
  }

 private:
  int edge(std::initializer_list<int> values) {
    return values.begin()[below(static_cast<int>(values.size()))];
  }

  // Alternating runs of ones and zeros of random lengths, starting with the integer bit.
  std::uint64_t runs() {
    std::uint64_t sig = 0;
    bool one = true;
    for (int bit = 63; bit >= 0;) {
      const int length = 1 + below(bit < 8 ? bit + 1 : 16);
      for (int k = 0; k < length && bit >= 0; ++k, --bit)
        if (one) sig |= std::uint64_t{1} << bit;
      one = !one;
    }
    return sig | IntegerBit;
  }

  // A Single rounding boundary: 24 bits, then exactly half of the next unit, or a hair off.
  std::uint64_t singleNearHalfway() {
    const std::uint64_t head = IntegerBit | (word() << 40);
    const std::uint64_t half = std::uint64_t{1} << 39;
    return head | (half + static_cast<std::uint64_t>(below(5)) - 2);
  }

  std::mt19937_64 rng_;
};

// --- Bit-for-bit comparison of one operation ------------------------------------------------

struct Mismatches {
  long count = 0;
  std::vector<std::string> examples;
  void add(const std::string& what) {
    if (examples.size() < 8) examples.push_back(what);
    ++count;
  }
  std::string report() const {
    std::string text;
    for (const auto& e : examples) text += "\n  " + e;
    return text;
  }
};

template <class SoftCall, class HardCall>
void compareOne(Mismatches& m, const std::string& what, SoftCall soft, HardCall hard) {
  const Outcome s = run(soft), h = run(hard);
  if (!(s == h)) m.add(what + ": soft " + describe(s) + ", hard " + describe(h));
}

using BinaryCase = void (*)(Mismatches&, Bits, Bits);

void addCase(Mismatches& m, Bits a, Bits b) {
  compareOne(
      m, describe(a) + " + " + describe(b), [&] { return a.soft() + b.soft(); },
      [&] { return a.hard() + b.hard(); });
  compareOne(
      m, describe(a) + " - " + describe(b), [&] { return a.soft() - b.soft(); },
      [&] { return a.hard() - b.hard(); });
}
void multiplyCase(Mismatches& m, Bits a, Bits b) {
  compareOne(
      m, describe(a) + " * " + describe(b), [&] { return a.soft() * b.soft(); },
      [&] { return a.hard() * b.hard(); });
}
void divideCase(Mismatches& m, Bits a, Bits b) {
  compareOne(
      m, describe(a) + " / " + describe(b), [&] { return a.soft() / b.soft(); },
      [&] { return a.hard() / b.hard(); });
}
void compareCase(Mismatches& m, Bits a, Bits b) {
  compareOne(
      m, "compare " + describe(a) + ", " + describe(b),
      [&] { return compareValues(a.soft(), b.soft()); },
      [&] { return compareValues(a.hard(), b.hard()); });
}
void unaryCases(Mismatches& m, Bits a) {
  compareOne(
      m, "sqrt " + describe(a), [&] { return squareRoot(a.soft()); },
      [&] { return squareRoot(a.hard()); });
  compareOne(
      m, "store " + describe(a), [&] { return storeSingle(a.soft()); },
      [&] { return storeSingle(a.hard()); });
  compareOne(
      m, "int16 " + describe(a), [&] { return roundToInt16(a.soft()); },
      [&] { return roundToInt16(a.hard()); });
  compareOne(
      m, "int32 " + describe(a), [&] { return roundToInt32(a.soft()); },
      [&] { return roundToInt32(a.hard()); });
}

void runBinary(BinaryCase check, long count, std::uint64_t seed) {
  Operands gen(seed);
  Mismatches m;
  for (long i = 0; i < count; ++i) {
    const Bits a = gen.next();
    check(m, a, gen.partner(a));
  }
  EXPECT_EQ(m.count, 0) << m.report();
}

// The hardware engine expects the x87 control word the program thread runs with.
class EngineDifferential : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = numeric::x87::takeControlWord(); }
  void TearDown() override { numeric::x87::restoreControlWord(saved_); }

 private:
  std::uint16_t saved_ = 0;
};

TEST_F(EngineDifferential, AddAndSubtract) {
  runBinary(addCase, cases(60000), 1);
}
TEST_F(EngineDifferential, Multiply) {
  runBinary(multiplyCase, cases(60000), 2);
}
TEST_F(EngineDifferential, Divide) {
  runBinary(divideCase, cases(60000), 3);
}
TEST_F(EngineDifferential, Compare) {
  runBinary(compareCase, cases(40000), 4);
}

TEST_F(EngineDifferential, SquareRootStoreAndIntegerConversions) {
  Operands gen(5);
  Mismatches m;
  for (long i = 0; i < cases(60000); ++i) unaryCases(m, gen.next());
  EXPECT_EQ(m.count, 0) << m.report();
}

// Dividends built so that the quotient lies exactly halfway between two 64-bit values, or a
// few units of the dividend off: a = b (2M + 1) / 2, truncated, plus k.
TEST_F(EngineDifferential, DivisionNearHalfway) {
  Operands gen(6);
  Mismatches m;
  for (long i = 0; i < cases(40000); ++i) {
    const std::uint64_t b = gen.significand();
    const std::uint64_t odd = (gen.word() | IntegerBit) | 1;  // 2M + 1
    const unsigned __int128 product = static_cast<unsigned __int128>(b) * odd;
    const int top = (product >> 127) != 0 ? 64 : 63;
    const std::uint64_t a = static_cast<std::uint64_t>(product >> top) + gen.below(7) - 3;
    if ((a & IntegerBit) == 0) continue;
    const int fieldB = Bias - 20 + gen.below(41);
    const Bits bb{static_cast<std::uint16_t>(fieldB), b};
    const Bits aa{static_cast<std::uint16_t>((gen.below(2) << 15) | (fieldB + gen.below(3) - 1)),
                  a};
    divideCase(m, aa, bb);
  }
  // Quotients at the bottom of the Extended range: denormal results, rounded once.
  for (long i = 0; i < cases(5000); ++i) {
    const Bits aa{static_cast<std::uint16_t>(1 + gen.below(40)), gen.significand()};
    const Bits bb{static_cast<std::uint16_t>(Bias + gen.below(80)), gen.significand()};
    divideCase(m, aa, bb);
  }
  EXPECT_EQ(m.count, 0) << m.report();
}

// Radicands whose root lies exactly halfway between two 64-bit values, or nearly: the top 64
// bits of (R + 1/2)^2 = R^2 + R + 1/4, plus k.
TEST_F(EngineDifferential, SquareRootNearHalfway) {
  Operands gen(7);
  Mismatches m;
  for (long i = 0; i < cases(40000); ++i) {
    const std::uint64_t r = gen.significand();
    const unsigned __int128 square = static_cast<unsigned __int128>(r) * r + r;
    const bool high = (square >> 127) != 0;
    const std::uint64_t a =
        static_cast<std::uint64_t>(square >> (high ? 64 : 63)) + gen.below(5) - 2;
    if ((a & IntegerBit) == 0) continue;
    // The exponent's parity follows the shift, so that the root's significand is r's.
    const int field = Bias + 2 * (gen.below(41) - 20) + (high ? 1 : 0);
    const Bits x{static_cast<std::uint16_t>(field), a};
    compareOne(
        m, "sqrt " + describe(x), [&] { return squareRoot(x.soft()); },
        [&] { return squareRoot(x.hard()); });
  }
  EXPECT_EQ(m.count, 0) << m.report();
}

// Halves and near halves at the ends of the integer ranges, and stores near the Single range's
// ends (the overflow threshold, the smallest normal, denormal results and their ties).
TEST_F(EngineDifferential, IntegerAndSingleRangeEdges) {
  Mismatches m;
  const long double bounds[] = {
      0, 1, 2, 32767, 32768, 65535, 65536, 2147483647.0L, 2147483648.0L, 4294967296.0L};
  const long double steps[] = {0, 0.5L, 0.25L, 0.75L, 1};
  for (long double n : bounds)
    for (long double step : steps)
      for (int sign : {1, -1})
        for (int nudge = -2; nudge <= 2; ++nudge) {
          long double v = sign * (n + step);
          for (int k = 0; k < std::abs(nudge); ++k)
            v = std::nextafterl(v, nudge > 0 ? 1e30L : -1e30L);
          const Hard h = Hard::fromLongDouble(v);
          unaryCases(m, {h.signExponent(), h.significand()});
        }
  Operands gen(8);
  for (long i = 0; i < cases(20000); ++i) {
    const int field = Bias + (gen.below(2) != 0 ? 127 + gen.below(2) : -126 - gen.below(26));
    const Bits x{static_cast<std::uint16_t>((gen.below(2) << 15) | field), gen.significand()};
    unaryCases(m, x);
  }
  EXPECT_EQ(m.count, 0) << m.report();
}

// --- The elementary functions: how often and by how much they differ -----------------------------

// Units in the last place of the hardware's result between the two results (both finite).
long double ulpsApart(Soft s, Hard h) {
  const long double soft = Hard::fromBits(s.signExponent(), s.significand()).value;
  if (soft == h.value) return 0;
  // The unit of the last place, which for denormals is the smallest denormal, 2^-16445.
  const int exponent = std::max(std::ilogb(soft), std::ilogb(h.value));
  return std::fabs(soft - h.value) / std::ldexp(1.0L, std::max(exponent - 63, -16445));
}

// Differences are counted in units of the hardware result's last bit; for power, in units of
// what one unit in the last bit of y = e log2|b| makes of 2^y (|y| ln 2 of the result's units,
// at least one): y has 64 bits, so 2^y carries the rounding of y amplified by |y| ln 2.
enum class Unit : std::uint8_t { LastBit, LastBitOfY };

long double unitOf(Unit unit, Hard h) {
  if (unit == Unit::LastBit || h.value == 0) return 1;
  const long double y = std::log2(std::fabs(h.value));
  if (y == 0) return 1;
  return std::max(1.0L, std::ldexp(1.0L, std::ilogb(y)) * 0.6931471805599453L);
}

struct Tally {
  explicit Tally(const char* what, Unit u = Unit::LastBit) : name(what), unit(u) {}
  const char* name;
  Unit unit;
  long cases = 0, lastBitDifferences = 0, singleDifferences = 0;
  long double maxUlps = 0;
  std::string widest;  // the case of the largest difference
  Mismatches errors;   // different errors, or an error on one side only

  void add(const std::string& what, Soft s, const Outcome& so, Hard h, const Outcome& ho) {
    ++cases;
    if (so.error != ho.error) {
      errors.add(what + ": soft " + describe(so) + ", hard " + describe(ho));
      return;
    }
    if (so.error != 0 || so == ho) return;
    ++lastBitDifferences;
    const long double ulps = ulpsApart(s, h) / unitOf(unit, h);
    if (ulps > maxUlps) {
      maxUlps = ulps;
      widest = what + ": soft " + describe(so) + ", hard " + describe(ho);
    }
    const Outcome ss = run([&] { return storeSingle(s); });
    const Outcome hs = run([&] { return storeSingle(h); });
    if (!(ss == hs)) ++singleDifferences;
  }
  void print() const {
    std::printf(
        "  %-24s %9ld cases: %6.3f%% differ in the last bits (max %.2Lf %s), %ld stored "
        "Single%s differ\n",
        name, cases, 100.0 * static_cast<double>(lastBitDifferences) / static_cast<double>(cases),
        maxUlps, unit == Unit::LastBit ? "ulp" : "ulp of y", singleDifferences,
        singleDifferences == 1 ? "" : "s");
    if (maxUlps > 1) std::printf("    widest: %s\n", widest.c_str());
  }
};

template <class SoftCall, class HardCall>
void tallyOne(Tally& t, const std::string& what, SoftCall soft, HardCall hard) {
  Soft s;
  Hard h;
  const Outcome so = run([&] { return s = soft(); });
  const Outcome ho = run([&] { return h = hard(); });
  t.add(what, s, so, h, ho);
}

void expectClose(const Tally& t, long double maxUlps) {
  t.print();
  EXPECT_EQ(t.errors.count, 0) << t.name << t.errors.report();
  EXPECT_LE(t.maxUlps, maxUlps) << t.name;
}

void tallySineCosine(Tally& sines, Tally& cosines, Bits x) {
  tallyOne(
      sines, "sine " + describe(x), [&] { return sine(x.soft()); }, [&] { return sine(x.hard()); });
  tallyOne(
      cosines, "cosine " + describe(x), [&] { return cosine(x.soft()); },
      [&] { return cosine(x.hard()); });
}

Bits bitsOf(Hard h) {
  return {h.signExponent(), h.significand()};
}

// The angles of the animation: i / 5 + phase for the elements 1 to 90 at every phase the run
// passes through (0.0003 steps, stored, back to 0 beyond 12.56); every stride-th phase.
template <class Visit>
void forAnimationAngles(int stride, Visit visit) {
  Single phase = 0;
  for (int step = 0; phase <= 12.56f; ++step) {
    if (step % stride == 0)
      for (int i = 1; i <= 90; ++i)
        visit(Hard(static_cast<Single>(i)) / Hard(Single{5}) + Hard(phase));
    phase = storeSingle(Hard(phase) + Hard(Single{0.0003f}));
  }
}

TEST_F(EngineDifferential, SineAndCosineOfTheAnimationsAngles) {
  Tally sines{"sine, animation"}, cosines{"cosine, animation"};
  forAnimationAngles(soaking() ? 1 : 40,
                     [&](Hard angle) { tallySineCosine(sines, cosines, bitsOf(angle)); });
  expectClose(sines, 2);
  expectClose(cosines, 2);
  // The stored terms of the element step are the same Singles.
  EXPECT_EQ(sines.singleDifferences, 0);
  EXPECT_EQ(cosines.singleDifferences, 0);
}

TEST_F(EngineDifferential, SineAndCosineOfGeneratedAngles) {
  Operands gen(9);
  Tally sines{"sine, generated"}, cosines{"cosine, generated"};
  constexpr long double QuarterPi = 0xC.90FDAA22168C235p-4L;
  for (long i = 0; i < cases(40000); ++i) {
    long double a;
    switch (gen.below(4)) {
      case 0:
        a = std::ldexp(static_cast<long double>(gen.word() >> 11), -53) * 40;
        break;
      case 1:
        a = std::ldexp(1.0L + std::ldexp(static_cast<long double>(gen.word() >> 11), -53),
                       gen.below(100) - 68);
        break;   // 2^-68 to 2^31
      case 2: {  // near a multiple of pi/4, where the reduced angle is tiny or nearly pi/4
        a = QuarterPi * (1 + gen.below(2000));
        for (int k = gen.below(9) - 4; k != 0; k += k > 0 ? -1 : 1)
          a = std::nextafterl(a, k > 0 ? 1e30L : 0);
        break;
      }
      default: {
        const Bits b = gen.next();
        tallySineCosine(sines, cosines, b);
        continue;
      }
    }
    tallySineCosine(sines, cosines, bitsOf(Hard::fromLongDouble(gen.below(2) != 0 ? a : -a)));
  }
  for (long double a : {0x1p31L, 0x1p31L + 256, 0x1p27L, 0x1p-16382L, 0x1p-16400L, 0.0L})
    for (long double s : {1.0L, -1.0L})
      tallySineCosine(sines, cosines, bitsOf(Hard::fromLongDouble(s * a)));
  expectClose(sines, 2);
  expectClose(cosines, 2);
  EXPECT_LE(sines.singleDifferences + cosines.singleDifferences, sines.cases / 100000);
}

// Whether v lies exactly halfway between two neighbouring Singles.
bool halfwayBetweenSingles(long double v) {
  const float nearest = static_cast<float>(v);
  if (static_cast<long double>(nearest) == v) return false;
  const float other = std::nextafterf(nearest, v > nearest ? 1e38f : -1e38f);
  return static_cast<long double>(nearest) + static_cast<long double>(other) == 2 * v;
}

// y rounded apart by up to one unit, then F2XM1, the addition of 1, the reciprocal and the
// final roundings: a few units of y's last bit.
constexpr long double PowerTolerance = 4;

void tallyPower(Tally& t, Bits b, Bits e) {
  tallyOne(
      t, "power " + describe(b) + ", " + describe(e), [&] { return power(b.soft(), e.soft()); },
      [&] { return power(b.hard(), e.hard()); });
}

// The squares of the distance test: power(coordinate, 2) for every stored coordinate the element
// step can form from radii 1 to 500 and its stored sines and cosines; a sample of them.
// Stored, the squares differ only where the exact square lies halfway between two Singles:
// there the last bits of each engine's power decide the tie (the animation adds the squares
// unstored, so these never reach its pictures).
TEST_F(EngineDifferential, SquaresOfTheAnimationsCoordinates) {
  Tally squares{"power(x, 2), animation", Unit::LastBitOfY};
  const Bits two = bitsOf(Hard(Single{2}));
  long n = 0, halfway = 0;
  const long stride = soaking() ? 1 : 25;
  forAnimationAngles(soaking() ? 20 : 200, [&](Hard angle) {
    const Single c = storeSingle(cosine(angle)), s = storeSingle(sine(angle));
    for (Single radius = 1; radius <= 500; radius += 1) {
      if (n++ % stride != 0) continue;
      for (Single term : {c, s}) {
        const Single x = storeSingle(Hard(radius) * Hard(term));
        const long double exact = static_cast<long double>(x) * x;  // 48 bits at most: exact
        halfway += halfwayBetweenSingles(exact) ? 1 : 0;
        const long before = squares.singleDifferences;
        tallyPower(squares, bitsOf(Hard(x)), two);
        if (squares.singleDifferences != before) {
          EXPECT_TRUE(halfwayBetweenSingles(exact)) << "stored square of " << x << " differs";
        }
      }
    }
  });
  expectClose(squares, PowerTolerance);
  std::printf("    %ld of the squares lie halfway between two Singles\n", halfway);
}

TEST_F(EngineDifferential, PowerOfGeneratedOperands) {
  Operands gen(10);
  Tally t{"power, generated", Unit::LastBitOfY};
  for (long i = 0; i < cases(40000); ++i) {
    switch (gen.below(5)) {
      case 0: {  // positive bases and moderate exponents
        const long double b =
            std::ldexp(1.0L + std::ldexp(static_cast<long double>(gen.word() >> 11), -53),
                       gen.below(200) - 100);
        const long double e = (static_cast<long double>(gen.word() >> 11) / 0x1p53L - 0.5L) * 64;
        tallyPower(t, bitsOf(Hard::fromLongDouble(b)), bitsOf(Hard::fromLongDouble(e)));
        break;
      }
      case 1: {  // negative bases with integral exponents, odd and even, small and huge
        const long double b = -std::ldexp(
            1.0L + static_cast<long double>(gen.word() >> 11) / 0x1p53L, gen.below(20) - 10);
        long double e = static_cast<long double>(gen.below(41) - 20);
        if (gen.below(4) == 0)
          e = std::ldexp(static_cast<long double>(gen.word() | IntegerBit), gen.below(4) - 2);
        tallyPower(t, bitsOf(Hard::fromLongDouble(b)), bitsOf(Hard::fromLongDouble(e)));
        break;
      }
      case 2: {  // y = e log2 b near +-32767.5: the edge of the scale step
        const long double e = std::nextafterl(32767.5L, gen.below(2) != 0 ? 1e30L : 0) *
                                  (gen.below(2) != 0 ? 1 : -1) +
                              (gen.below(3) - 1) * 0.25L;
        tallyPower(t, bitsOf(Hard::fromLongDouble(2)), bitsOf(Hard::fromLongDouble(e)));
        break;
      }
      case 3: {  // results near the bottom of the Extended range: scaled into denormals
        const long double e =
            -16382 - gen.below(70) - static_cast<long double>(gen.word() >> 11) / 0x1p53L;
        tallyPower(t, bitsOf(Hard::fromLongDouble(2)), bitsOf(Hard::fromLongDouble(e)));
        break;
      }
      default:
        tallyPower(t, gen.next(), gen.next());
        break;
    }
  }
  expectClose(t, PowerTolerance);
  EXPECT_LE(t.singleDifferences, t.cases / 100000);
}

// The three x87 instructions behind the functions, against their emulation: the rates at which
// the x87's own results are not correctly rounded (the software's are; see numeric_soft_test).
TEST_F(EngineDifferential, EmulatedPrimitivesAgainstTheInstructions) {
  using namespace numeric::soft::detail;
  namespace instruction = numeric::x87::instruction;
  Operands gen(11);
  Tally tangents{"FPTAN"}, logarithms{"FYL2X (e = 2)"}, exponentials{"F2XM1"};
  const auto unpacked = [](long double v) {
    return unpack(Soft::fromBits(Hard::fromLongDouble(v).signExponent(),
                                 Hard::fromLongDouble(v).significand()));
  };
  for (long i = 0; i < cases(40000); ++i) {
    const long double r = std::ldexp(static_cast<long double>(gen.word() % 0xC90FDAA22168C235),
                                     -64 - gen.below(4) * gen.below(12));
    tallyOne(
        tangents, "fptan", [&] { return tangent(unpacked(r)); },
        [&] { return Hard::fromLongDouble(instruction::partialTangent(r).y); });
    const long double b =
        std::ldexp(1.0L + static_cast<long double>(gen.word() >> 11) / 0x1p53L, gen.below(40) - 10);
    tallyOne(
        logarithms, "fyl2x", [&] { return packExtended(multiplyByLog2(unpacked(2), unpacked(b))); },
        [&] { return Hard::fromLongDouble(instruction::timesLog2(2, b)); });
    // 0 < f <= 1/2, the range the power function gives F2XM1.
    const long double f = std::ldexp(static_cast<long double>(gen.word() | IntegerBit),
                                     -65 - gen.below(2) * gen.below(20));
    tallyOne(
        exponentials, "f2xm1", [&] { return twoToPowerMinusOne(unpacked(f)); },
        [&] { return Hard::fromLongDouble(instruction::exp2Minus1(f)); });
  }
  expectClose(tangents, 1);
  expectClose(logarithms, 1);
  expectClose(exponentials, 1);
}

// --- The whole animation, frame by frame
// -----------------------------------------------------------

std::uint64_t screenHash(const Screen& screen) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (const auto& row : screen.pixels) {
    for (std::size_t x = 0; x < sizeof row; x += 8) {
      std::uint64_t w;
      std::memcpy(&w, row + x, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
  }
  return h;
}

std::vector<std::uint64_t> frameHashes(host::TimeOfDay clock, std::uint64_t frames, bool software) {
  std::vector<std::uint64_t> hashes;
  hashes.reserve(frames);
  testing::ProgramHarness h(clock);
  if (software) h.environment.push_back("NO87=");
  h.runFrames(frames,
              [&](const Screen& screen, std::uint64_t) { hashes.push_back(screenHash(screen)); });
  return hashes;
}

TEST(EngineAnimation, BothEnginesDrawTheSameFrames) {
  std::vector<host::TimeOfDay> clocks = {{12, 0, 0, 50}, {23, 59, 59, 99}};
  if (soaking()) clocks.insert(clocks.end(), {{0, 0, 0, 0}, {6, 30, 15, 25}, {17, 45, 2, 71}});
  const std::uint64_t frames = soaking() ? 100000 : 3000;
  for (const host::TimeOfDay& clock : clocks) {
    const std::vector<std::uint64_t> hard = frameHashes(clock, frames, false);
    const std::vector<std::uint64_t> soft = frameHashes(clock, frames, true);
    ASSERT_EQ(hard.size(), frames);
    ASSERT_EQ(soft.size(), frames);
    std::uint64_t first = 0;
    while (first < frames && hard[first] == soft[first]) ++first;
    EXPECT_EQ(first, frames) << "clock " << int{clock.hours} << ":" << int{clock.minutes} << ":"
                             << int{clock.seconds} << "." << int{clock.hundredths}
                             << ": first different frame " << first + 1;
    std::printf("  clock %02u:%02u:%02u.%02u: %" PRIu64 " frames identical\n", clock.hours,
                clock.minutes, clock.seconds, clock.hundredths, first);
  }
}

}  // namespace
}  // namespace veltra

#endif  // VELTRA_HAS_X87
