// The software engine's sine, cosine and power, by the x87's own methods: FPREM by the 64-bit
// pi/4, FPTAN's tangent and the ratios Y / sqrt(X^2 + Y^2), X / sqrt(X^2 + Y^2); FYL2X, FRNDINT,
// F2XM1 and FSCALE. Each emulated primitive gives its result correctly rounded to 64 bits: its
// value is formed in 128-bit fixed point to about 2^-110 relative and rounded once by the
// engine's rounding step. The steps between the primitives are the engine's own arithmetic,
// rounded as the x87 rounds them.
//
// The square of a Single (the distance's squares) has short ways to the same bits: its doubled
// logarithm by a short series in words, and F2XM1's 2^|f| - 1 and the reciprocal 1/p from b^2
// itself, each formed to within a proven bound and taken only where every value within a margin
// above that bound rounds alike (rounding is monotone); elsewhere the long way runs.
//
// The tables are computed at compile time from exact series in 128-bit fixed point.
#include <array>
#include <cstddef>

#include "runtime/numeric_soft.h"
#include "runtime/numeric_soft_primitives.h"

namespace veltra::numeric::soft {

using namespace detail;

namespace {

using i128 = __int128;

// --- Constants and tables ---------------------------------------------------------------------

// ln 2 in Q0.128: 2 atanh(1/3) = 2 * sum of 3^-(2n+1) / (2n+1).
constexpr u128 computeLn2() {
  u128 power = divideFixed(1, 3, 128);  // 3^-1
  u128 sum = 0;
  for (unsigned n = 0; power != 0; ++n) {
    sum += power / (2 * n + 1);
    power /= 9;
  }
  return sum << 1;
}
constexpr u128 Ln2 = computeLn2();                       // Q0.128
constexpr u128 Log2E = divideFixed(1, Ln2, 255);         // 1 / ln 2, Q1.127
constexpr std::uint64_t QuarterPi = 0xC90FDAA22168C235;  // pi/4 = QuarterPi * 2^-64
constexpr std::int32_t QuarterPiExponent = -1;
constexpr std::uint64_t QuarterPiReciprocal = divisorReciprocal(QuarterPi);

// 1 / d in Q0.128 for small d > 1.
constexpr u128 fixedOneOver(std::uint64_t d) {
  return divideFixed(1, d, 128);
}
// p / q in Q0.128 for p < q.
constexpr u128 ratioOf(std::uint64_t p, std::uint64_t q) {
  return divideFixed(p, q, 128);
}

// tan(x) / x = 1 + sum of TangentSeries[n-1] * x^(2n), n = 1..7 (Q0.128).
constexpr std::array<u128, 7> TangentSeries = {
    ratioOf(1, 3),         ratioOf(2, 15),          ratioOf(17, 315),          ratioOf(62, 2835),
    ratioOf(1382, 155925), ratioOf(21844, 6081075), ratioOf(929569, 638512875)};

// (e^w - 1) / w = 1 + sum of ExpSeries[n-1] * w^n, n = 1..8 (Q0.128).
constexpr std::array<u128, 8> ExpSeries = {
    fixedOneOver(2),   fixedOneOver(6),    fixedOneOver(24),    fixedOneOver(120),
    fixedOneOver(720), fixedOneOver(5040), fixedOneOver(40320), fixedOneOver(362880)};

// log2(1 + z) / z = log2(e) (1 + sum of (-z)^n / (n+1)), n = 1..8: LogSeries[n-1] is
// log2(e) / (n+1) (Q0.128).
constexpr u128 log2EOver(unsigned d) {
  return (Log2E / d) << 1;
}  // Q1.127 to Q0.128
constexpr std::array<u128, 8> LogSeries = {log2EOver(2), log2EOver(3), log2EOver(4), log2EOver(5),
                                           log2EOver(6), log2EOver(7), log2EOver(8), log2EOver(9)};

// The top word of a Q0.128 coefficient: Q0.64.
constexpr std::uint64_t word(u128 c) {
  return static_cast<std::uint64_t>(c >> 64);
}

// tan(k / 256) in Q0.128 for k = 0..201 (201/256 < pi/4 < 202/256), from the sine and cosine
// series at the exact point k / 256.
constexpr int TangentSteps = 202;
struct TangentTable {
  std::array<u128, TangentSteps> value{};
  constexpr TangentTable() {
    for (int k = 0; k < TangentSteps; ++k) {
      const u128 x = u128(k) << 120;       // Q0.128
      const u128 xx = u128(k * k) << 112;  // Q0.128
      u128 sine = x, term = x;             // Q0.128
      for (unsigned n = 1; term != 0; ++n) {
        term = mulHigh(term, xx) / ((2 * n) * (2 * n + 1));
        sine = (n & 1) != 0 ? sine - term : sine + term;
      }
      u128 cosine = TopBit, cterm = TopBit;  // Q1.127
      for (unsigned n = 1; cterm != 0; ++n) {
        cterm = mulHigh(cterm, xx) / ((2 * n - 1) * (2 * n));
        cosine = (n & 1) != 0 ? cosine - cterm : cosine + cterm;
      }
      value[k] = divideFixed(sine, cosine, 127);  // Q0.128 / Q1.127 -> Q0.128
    }
  }
};
constexpr TangentTable tangents{};

// e^x in Q1.127 for 0 <= x < 1/2 (x in Q0.128), by its Taylor series.
constexpr u128 exponential(u128 x) {
  u128 sum = TopBit, term = TopBit;
  for (unsigned n = 1; term != 0; ++n) {
    term = mulHigh(term, x) / n;
    sum += term;
  }
  return sum;
}
// ln 2 * j / 2^bits in Q0.128, exactly floored.
constexpr u128 ln2Times(unsigned j, int bits) {
  const u128 mask = (u128{1} << bits) - 1;
  return (Ln2 >> bits) * j + (((Ln2 & mask) * j) >> bits);
}

// 2^(j/64) for j = 0..32 and 2^(i/4096) for i = 0..63, Q1.127.
struct PowerOfTwoTables {
  std::array<u128, 33> coarse{};
  std::array<u128, 64> fine{};
  constexpr PowerOfTwoTables() {
    for (unsigned j = 0; j < coarse.size(); ++j) coarse[j] = exponential(ln2Times(j, 6));
    for (unsigned i = 0; i < fine.size(); ++i) fine[i] = exponential(ln2Times(i, 12));
  }
};
constexpr PowerOfTwoTables powersOfTwo{};

// log2(p / q) as a signed Q0.127 value, for p / q within [2/3, 3/2]:
// 2 log2(e) atanh((p - q) / (p + q)).
constexpr i128 logarithmOf(std::uint64_t p, std::uint64_t q) {
  const bool negative = p < q;
  const u128 u = divideFixed(negative ? q - p : p - q, p + q, 128);  // Q0.128
  const u128 uu = mulHigh(u, u);
  u128 sum = u, power = u;
  for (unsigned n = 1; power != 0; ++n) {
    power = mulHigh(power, uu);
    sum += power / (2 * n + 1);
  }
  // The atanh sum in Q0.128 times log2(e) in Q1.127 is log2(e) atanh in Q1.127, half of the
  // logarithm in Q0.127.
  const i128 log2 = static_cast<i128>(mulHigh(sum, Log2E) << 1);
  return negative ? -log2 : log2;
}

// The logarithm's two reduction stages. A mantissa m in [3/4, 3/2) is multiplied by
// r1 = a1 / 2^10 ~ 1 / (i1 / 128), i1 = round(128 m) in 96..192, then by
// r2 = a2 / 2^28 = 1 / (1 + i2 / 2^14) rounded up, i2 = floor((m r1 - 1) 2^14) in -128..127:
// m r1 r2 = 1 + z exactly with 0 <= z < 2^-13.99, never negative, so that the series'
// signs are always the same. The tables hold the factors and -log2 of each (signed Q0.127).
constexpr int FirstStageLow = 96, FirstStageHigh = 192;
constexpr int SecondStageSpan = 128;
struct LogarithmTables {
  std::array<std::uint32_t, FirstStageHigh - FirstStageLow + 1> firstFactor{};
  std::array<i128, FirstStageHigh - FirstStageLow + 1> firstLog{};
  std::array<std::uint32_t, 2 * SecondStageSpan> secondFactor{};
  std::array<i128, 2 * SecondStageSpan> secondLog{};
  constexpr LogarithmTables() {
    for (int i = FirstStageLow; i <= FirstStageHigh; ++i) {
      const std::uint64_t a = ((std::uint64_t{1} << 18) / i + 1) >> 1;  // round(2^17 / i)
      firstFactor[i - FirstStageLow] = static_cast<std::uint32_t>(a);
      firstLog[i - FirstStageLow] = logarithmOf(std::uint64_t{1} << 10, a);
    }
    for (int i = -SecondStageSpan; i < SecondStageSpan; ++i) {
      const std::uint64_t c = (std::uint64_t{1} << 14) + i;
      const std::uint64_t a = ((std::uint64_t{1} << 42) + c - 1) / c;  // 2^42 / c rounded up
      secondFactor[i + SecondStageSpan] = static_cast<std::uint32_t>(a);
      secondLog[i + SecondStageSpan] = logarithmOf(std::uint64_t{1} << 28, a);
    }
  }
};
constexpr LogarithmTables logarithms{};

// --- Fixed-point series -------------------------------------------------------------------------

// The series are evaluated by Horner's rule from the highest term down. The terms that are
// multiplied by z^3 (or w^4) or more on the way out need only 2^-64 absolute precision, so
// their part of the sum is formed in 64-bit words; the rest in full 128-bit fixed point.

// sum of c[n] * x^(n - first) for n = first..last, in Q0.64, x in Q0.64 (both small).
template <std::size_t N>
VELTRA_SOFT_INLINE constexpr std::uint64_t wordTail(const std::array<u128, N>& c, std::size_t first,
                                                    std::uint64_t x, bool alternating = false) {
  std::uint64_t acc = word(c[N - 1]);
  for (std::size_t n = N - 1; n-- > first;) {
    const std::uint64_t next = mulHighWord(acc, x);
    acc = alternating ? word(c[n]) - next : word(c[n]) + next;
  }
  return acc;
}

// tan(x) / x for x^2 = z (Q0.128, z < 2^-16), Q1.127.
u128 tangentRatio(u128 z) {
  const std::uint64_t tail = wordTail(TangentSeries, 2, word(z));  // from the z^3 term
  const u128 acc2 = TangentSeries[1] + mulHigh64(tail, z);         // from the z^2 term
  const u128 acc1 = TangentSeries[0] + mulHigh(acc2, z);
  return TopBit + (mulHigh(acc1, z) >> 1);
}

// (e^w - 1) / w for w in Q0.128, w < 2^-12, Q1.127.
u128 exponentialRatio(u128 w) {
  const std::uint64_t tail = wordTail(ExpSeries, 3, word(w));  // from the w^4 term
  u128 acc = ExpSeries[2] + mulHigh64(tail, w);
  acc = ExpSeries[1] + mulHigh(acc, w);
  acc = ExpSeries[0] + mulHigh(acc, w);
  return TopBit + (mulHigh(acc, w) >> 1);
}

// The same sums regrouped so that independent products run side by side (the chain of
// dependent multiplies is what a call waits for):
// tan s = s + (s z) ((c1 + c2 z) + z^2 Q) for z = s^2, s in Q0.128 below 2^-8, Q0.128, given
// as t * 2^k (a word t, 0 <= k <= 64).
u128 tangentOfSmall(std::uint64_t t, int k) {
  const u128 s = shiftLeftWide(t, k);
  const u128 z = mulHighShifted(t, k, s);
  const u128 sz = mulHighShifted(t, k, z);
  const u128 low = TangentSeries[0] + mulHigh(z, TangentSeries[1]);
  const std::uint64_t tail = wordTail(TangentSeries, 2, word(z));  // from the z^3 term
  return s + mulHigh(sz, low + mulHigh64(tail, mulHigh(z, z)));
}
// log2(1 + z) = z ((c0 - c1 z) + z^2 ((c2 - c3 z) + z^2 Q)) with c_n = log2(e) / (n+1), for
// z >= 0 in Q0.128 below 2^-13.9, in Q0.127 (as the tables' logarithms).
u128 logarithmOfOnePlus(u128 z) {
  const u128 z2 = mulHigh(z, z);
  const u128 low = Log2E - (mulHigh(z, LogSeries[0]) >> 1);          // Q1.127
  const std::uint64_t tail = wordTail(LogSeries, 3, word(z), true);  // from the z^4 term
  const u128 high = LogSeries[1] - mulHigh(z, LogSeries[2]) + mulHigh64(tail, z2);
  return mulHigh(z, low + (mulHigh(z2, high) >> 1));
}
// e^w - 1 = w + w^2 ((1/2 + w/6) + w^2 (1/24 + w R)) for w in Q0.128 below 2^-12, Q0.128.
u128 exponentialMinusOne(u128 w) {
  const u128 w2 = mulHigh(w, w);
  const u128 low = ExpSeries[0] + mulHigh(w, ExpSeries[1]);
  const std::uint64_t tail = wordTail(ExpSeries, 3, word(w));  // from the w^5 term
  const u128 high = ExpSeries[2] + mulHigh64(tail, w);
  return w + mulHigh(w2, low + mulHigh(w2, high));
}

// log2(1 + z) / z for |z| in Q0.128, |z| < 2^-13.9, Q1.127. For z > 0 the terms alternate; every
// partial sum stays positive, as each term falls by more than 2^14 from the one before.
u128 logarithmRatio(u128 magnitude, bool negative) {
  const bool alternating = !negative;
  const std::uint64_t tail = wordTail(LogSeries, 3, word(magnitude), alternating);  // z^4 on
  u128 acc = LogSeries[2];
  u128 next = mulHigh64(tail, magnitude);
  acc = alternating ? acc - next : acc + next;
  for (int n = 1; n >= 0; --n) {
    next = mulHigh(acc, magnitude);
    acc = alternating ? LogSeries[n] - next : LogSeries[n] + next;
  }
  const u128 last = mulHigh(acc, magnitude) >> 1;
  return alternating ? Log2E - last : Log2E + last;
}

// 1 / (1 - u) for u in Q0.128, 0 <= u < 2^-8, Q1.127: (1 + u)(1 + u^2)(1 + u^4), within
// u^8 < 2^-64 of it, in 64-bit words (Q1.63), then one Newton step in 128 bits.
u128 reciprocalOfOneMinus(u128 u) {
  const std::uint64_t u1 = word(u), u2 = mulHighWord(u1, u1), u4 = mulHighWord(u2, u2);
  const auto product = [](std::uint64_t a, std::uint64_t b) { return mulHighWord(a, b) << 1; };
  const std::uint64_t estimate =
      product(product(IntegerBit + (u1 >> 1), IntegerBit + (u2 >> 1)), IntegerBit + (u4 >> 1));
  // y0 = estimate * 2^64: its products with 128-bit values take two word multiplies.
  const u128 y0 = u128{estimate} << 64;
  const u128 d = TopBit - (u >> 1);
  const u128 dy0 = mulHigh64(estimate, d) << 1;  // within about 2^-62 of 1, on either side
  return dy0 <= TopBit ? y0 + (mulHigh64(estimate, TopBit - dy0) << 1)
                       : y0 - (mulHigh64(estimate, dy0 - TopBit) << 1);
}

// A signed fixed-point value v * 2^scale, |v| < 2^127.
struct Fixed {
  i128 value;
  int scale;
};

Unpacked magnitudeOf(Unpacked u) {
  u.negative = false;
  return u;
}

}  // namespace

namespace detail {

ReducedAngle reduceByQuarterPi(const Unpacked& a) {
  if (a.exponent < QuarterPiExponent ||
      (a.exponent == QuarterPiExponent && a.significand < QuarterPi))
    return {0, magnitudeOf(a)};
  // a * 2^64 is an integer below 2^96 for a <= 2^31; so is the remainder by pi/4 * 2^64.
  const u128 scaled = shiftLeftWide(a.significand, a.exponent + 1);
  std::uint64_t remainder;
  const std::uint64_t quotient =
      divideByReciprocal(scaled, QuarterPi, QuarterPiReciprocal, remainder);
  const std::uint64_t r = (quotient & 1) != 0 ? QuarterPi - remainder : remainder;  // exact
  const unsigned octant = static_cast<unsigned>(quotient & 7);
  if (r == 0) return {octant, Unpacked{}};
  const int shift = std::countl_zero(r);
  return {octant, Unpacked{Class::Finite, false, -1 - shift, r << shift}};
}

Extended tangent(const Unpacked& r) {
  if (r.kind == Class::Zero) return makeZero(false);
  if (r.exponent <= -9) {
    // r < 2^-8: tan r = r * (tan r / r), kept relative to r however small r is.
    const std::int64_t shift = -2 * std::int64_t{r.exponent} - 2;  // r^2 in Q0.128
    const u128 z = shift >= 128 ? 0
                                : shiftRightWide(multiplyWide(r.significand, r.significand),
                                                 static_cast<int>(shift));
    const u128 product = mulHigh64(r.significand, tangentRatio(z));
    return roundExtended(false, std::int64_t{r.exponent} - 126, product);
  }
  // r = k/256 + s, 1 <= k <= 201, 0 <= s < 1/256:
  // tan r = (tan(k/256) + tan s) / (1 - tan(k/256) tan s).
  // The angle in Q0.128 is the significand shifted up by 57 to 64 bits: k its bits from bit 120
  // up, s the ones below.
  const int place = r.exponent + 65;
  const unsigned k = static_cast<unsigned>(r.significand >> (120 - place));
  const std::uint64_t sBits = r.significand & ((std::uint64_t{1} << (120 - place)) - 1);
  const u128 tanS = tangentOfSmall(sBits, place);
  const u128 tanK = tangents.value[k];
  const u128 numerator = (tanK >> 1) + (tanS >> 1);  // Q1.127
  return roundExtended(false, -126, mulHigh(numerator, reciprocalOfOneMinus(mulHigh(tanK, tanS))));
}

Logarithm binaryLogarithm(const Unpacked& b) {
  // b = m * 2^E with m in [3/4, 3/2), held as mantissa = m * 2^64.
  const bool upperHalf = b.significand >= 0xC000000000000000;
  const std::int64_t wholePart = std::int64_t{b.exponent} + (upperHalf ? 1 : 0);
  const u128 mantissa = upperHalf ? u128{b.significand} : u128{b.significand} << 1;
  const i128 offset = static_cast<i128>(mantissa) - (i128{1} << 64);  // (m - 1) * 2^64
  bool negative;
  u128 magnitude;  // |log2 b| * 2^-scale
  std::int64_t scale;
  if (wholePart == 0 && offset < (i128{1} << 49) && offset > -(i128{1} << 49)) [[unlikely]] {
    // b within 2^-15 of 1: log2 b = z * log2(1 + z) / z for z = m - 1, both factors relative.
    if (offset == 0) return {false, 0, 0};  // log2 1 = 0
    negative = offset < 0;
    const u128 z = static_cast<u128>(negative ? -offset : offset);  // |z| * 2^64
    const int zShift = leadingZeros(z);
    magnitude = mulHigh(shiftLeftWide(z, zShift), logarithmRatio(z << 64, negative));
    scale = -63 - zShift;
  } else {
    const int i1 = static_cast<int>((mantissa + (u128{1} << 56)) >> 57);  // round(128 m)
    const u128 first =
        multiplyByWord(mantissa, logarithms.firstFactor[i1 - FirstStageLow]);  // m r1 2^74
    const i128 offset1 = static_cast<i128>(first) - (i128{1} << 74);
    const int i2 = static_cast<int>(offset1 >> 60);  // floor((m r1 - 1) 2^14)
    const u128 second =
        multiplyByWord(first, logarithms.secondFactor[i2 + SecondStageSpan]);  // (1 + z) 2^102
    const u128 z = (second - (u128{1} << 102)) << 26;                          // Q0.128
    // log2 m = log2(1 + z) - log2 r1 - log2 r2 in signed Q0.127 (|log2 m| < 0.6); E added.
    const i128 log2M = static_cast<i128>(logarithmOfOnePlus(z)) +
                       logarithms.firstLog[i1 - FirstStageLow] +
                       logarithms.secondLog[i2 + SecondStageSpan];
    Fixed total{log2M, -127};
    if (wholePart != 0) total = Fixed{(i128{wholePart} << 112) + (log2M >> 15), -112};
    negative = total.value < 0;
    magnitude = static_cast<u128>(negative ? -total.value : total.value);
    scale = total.scale;
  }
  const int shift = leadingZeros(magnitude);
  return {negative, scale - shift + 127, shiftLeftWide(magnitude, shift)};
}

Rounded multiplyLogarithm(const Unpacked& e, const Logarithm& log) {
  if (log.normalised == 0) return {e.negative, MinNormalExponent, 0};  // y = e * (+0)
  // y = e * log2 b, rounded once.
  if (e.significand == IntegerBit) {
    // e a power of two (the squares' 2): the product's top 128 bits are normalised / 2, whose
    // normalisation takes the last bit away.
    return roundToPrecision(log.negative != e.negative, std::int64_t{e.exponent} + log.exponent,
                            log.normalised & ~u128{1}, UnboundedExtended);
  }
  const u128 product = mulHigh64(e.significand, log.normalised);
  const int productShift = leadingZeros(product);
  return roundToPrecision(log.negative != e.negative,
                          std::int64_t{e.exponent} + log.exponent + 1 - productShift,
                          shiftLeftWide(product, productShift), UnboundedExtended);
}

Rounded multiplyByLog2(const Unpacked& e, const Unpacked& b) {
  return multiplyLogarithm(e, binaryLogarithm(b));
}

Extended twoToPowerMinusOne(const Unpacked& f) {
  if (f.exponent < -12) {
    // f < 2^-12: 2^f - 1 = f * ln 2 * (e^w - 1) / w with w = f ln 2, relative to f.
    const std::int64_t shift = std::int64_t{f.exponent} + 65;  // f in Q0.128
    const u128 fixed = shift >= 0 ? shiftLeftWide(f.significand, static_cast<int>(shift))
                                  : (shift > -64 ? u128{f.significand >> -shift} : 0);
    const u128 factor = mulHigh(Ln2, exponentialRatio(mulHigh(fixed, Ln2)));  // Q1.127
    return roundExtended(false, std::int64_t{f.exponent} - 126, mulHigh64(f.significand, factor));
  }
  // f = j/64 + i/4096 + g: 2^f - 1 = C - 1 + C (2^g - 1), C = 2^(j/64) 2^(i/4096), g < 2^-12.
  // f in Q0.128 is the significand shifted up by `place` bits (53 to 64): j and i are its bits
  // from bit 116 up, g = gBits * 2^place the ones below.
  const int place = f.exponent + 65;
  const auto top = static_cast<unsigned>(f.significand >> (116 - place));
  const unsigned j = top >> 6, i = top & 63;
  const std::uint64_t gBits = f.significand & ((std::uint64_t{1} << (116 - place)) - 1);
  const u128 w = mulHighShifted(gBits, place, Ln2);
  const u128 expm1 = exponentialMinusOne(w);
  const u128 c = mulHigh(powersOfTwo.coarse[j], powersOfTwo.fine[i]) << 1;  // Q1.127
  return roundExtended(false, -127, (c - TopBit) + mulHigh(c, expm1));
}

Extended scaleByPowerOfTwo(Extended x, std::int32_t n) {
  // A normal value that stays normal: only the exponent field moves.
  const std::int64_t field = x.signExponentBits & ExponentField;
  const std::int64_t scaledField = field + n;
  if (field != 0 && (x.significandBits & IntegerBit) != 0 && scaledField >= 1 &&
      scaledField < ExponentField)
    return Extended::fromBits(
        static_cast<std::uint16_t>((x.signExponentBits & SignBit) | scaledField),
        x.significandBits);
  const Unpacked u = unpack(x);
  return roundExtended(u.negative, std::int64_t{u.exponent} + n - 63, u.significand);
}

}  // namespace detail

namespace {

enum class Ratio : std::uint8_t { Sine, Cosine };

// Which ratio of the reduced angle gives the function of a, and whether it is negated, by the
// octant: a = q pi/4 + r, reduced angle r (q even) or pi/4 - r (q odd).
struct OctantRule {
  Ratio ratio;
  bool negate;
};
constexpr OctantRule SineRules[8] = {
    {Ratio::Sine, false}, {Ratio::Cosine, false}, {Ratio::Cosine, false}, {Ratio::Sine, false},
    {Ratio::Sine, true},  {Ratio::Cosine, true},  {Ratio::Cosine, true},  {Ratio::Sine, true}};
constexpr OctantRule CosineRules[8] = {
    {Ratio::Cosine, false}, {Ratio::Sine, false}, {Ratio::Sine, true},  {Ratio::Cosine, true},
    {Ratio::Cosine, true},  {Ratio::Sine, true},  {Ratio::Sine, false}, {Ratio::Cosine, false}};

// |x| beyond 2^31, an infinity or a NaN: "Illegal function call".
bool outsideReduction(const Unpacked& u) {
  return u.kind != Class::Finite || u.exponent > 31 ||
         (u.exponent == 31 && u.significand != IntegerBit);
}

// The reduced angle of a magnitude, as far as both functions share it: its octant, the Y of its
// tangent pair (X = 1) and the hypotenuse sqrt(X^2 + Y^2), each step rounded to 64 bits; and the
// reciprocal of the hypotenuse's significand, by which both ratios divide.
struct TangentPair {
  unsigned octant = 0;
  Extended y, hypotenuse;
  std::uint64_t hypotenuseReciprocal = 0;
};

// The latest magnitude on this thread and its tangent pair. The program takes the sine of
// exactly the angle whose cosine it has just taken, and the reduction, the tangent and the root
// cost several times the final quotient; as in the hardware engine, the second call finds the
// pair here. A pure cache: the pair is what the same steps give for that magnitude, so every
// result is the same bit for bit whatever was called before. Per thread, as the engine may run
// on several threads at once.
struct LatestMagnitude {
  bool valid = false;
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;
  TangentPair pair;
};
thread_local constinit LatestMagnitude latestMagnitude{};

TangentPair tangentPairOf(const Unpacked& u) {
  LatestMagnitude& latest = latestMagnitude;
  if (latest.valid && latest.exponent == u.exponent && latest.significand == u.significand)
    return latest.pair;
  const ReducedAngle reduced = reduceByQuarterPi(u);
  TangentPair pair;
  pair.octant = reduced.octant;
  pair.y = tangent(reduced.angle);
  pair.hypotenuse = squareRoot(One + pair.y * pair.y);  // X^2 is exactly 1, the root in [1, 2)
  pair.hypotenuseReciprocal = divisorReciprocalByProducts(pair.hypotenuse.significandBits);
  latest = {true, u.exponent, u.significand, pair};
  return pair;
}

// Y / sqrt(X^2 + Y^2) or X / sqrt(X^2 + Y^2) of the reduced angle, by the octant's rule: the
// quotient of the engine's division, from the hypotenuse's reciprocal.
Extended ofOctant(const Unpacked& u, const OctantRule (&rules)[8]) {
  const TangentPair pair = tangentPairOf(u);
  const OctantRule rule = rules[pair.octant];
  const Extended numerator = rule.ratio == Ratio::Sine ? pair.y : One;
  Extended value = makeZero(false);  // Y = +0: the quotient is +0 (and -0 negated)
  const unsigned fieldA = numerator.signExponentBits & ExponentField;
  const unsigned fieldB = pair.hypotenuse.signExponentBits & ExponentField;  // [1, 2)
  if (isPlainProductOperand(fieldA, numerator.significandBits)) [[likely]] {
    // As the division's fast path: the quotient stays in the normal range.
    int scaledUp;
    const u128 quotient =
        divideSignificandsByReciprocal(numerator.significandBits, pair.hypotenuse.significandBits,
                                       pair.hypotenuseReciprocal, scaledUp);
    value = roundPackExtended<FieldRange::KnownNormal>(
        signOfProduct(numerator, pair.hypotenuse),
        std::int64_t{fieldA} - fieldB + ExponentBias - scaledUp,
        static_cast<std::uint64_t>(quotient >> 64), static_cast<std::uint64_t>(quotient));
  } else if (numerator.significandBits != 0) {
    const Unpacked a = unpack(numerator), b = unpack(pair.hypotenuse);
    int scaledUp;
    const u128 quotient = divideSignificandsByReciprocal(a.significand, b.significand,
                                                         pair.hypotenuseReciprocal, scaledUp);
    value = divideFinite(a, b, quotient, scaledUp);
  }
  return rule.negate ? negated(value) : value;
}

// Below the smallest normal value: a zero or a denormal (a pseudo-denormal, whose integer bit is
// set, has a normal value and counts as normal).
bool isZeroOrDenormal(const Unpacked& u) {
  return u.kind == Class::Zero || (u.kind == Class::Finite && u.exponent < -16382);
}

}  // namespace

Extended sine(Extended x) {
  const Unpacked u = unpack(x);
  if (isZeroOrDenormal(u)) return x;
  if (outsideReduction(u)) [[unlikely]]
    raiseError(IllegalFunctionCall);
  const Extended value = ofOctant(u, SineRules);
  return u.negative ? negated(value) : value;
}

Extended cosine(Extended x) {
  const Unpacked u = unpack(x);
  if (isZeroOrDenormal(u)) return One;
  if (outsideReduction(u)) [[unlikely]]
    raiseError(IllegalFunctionCall);
  return ofOctant(u, CosineRules);
}

namespace {

// A denormal operand of power counts as zero.
Unpacked powerOperand(Extended x) {
  Unpacked u = unpack(x);
  if (isZeroOrDenormal(u)) u = Unpacked{Class::Zero, u.negative, 0, 0};
  return u;
}

bool isIntegral(const Unpacked& e) {
  if (e.exponent >= 63) return true;
  if (e.exponent < 0) return false;
  return (e.significand << (e.exponent + 1)) == 0;
}
bool isOdd(const Unpacked& e) {
  return e.exponent >= 0 && e.exponent <= 63 && ((e.significand >> (63 - e.exponent)) & 1) != 0;
}

// The cases of infinite operands (neither a NaN).
Extended powerOfInfinities(const Unpacked& b, const Unpacked& e) {
  if (b.kind == Class::Infinite && b.negative) raiseError(IllegalFunctionCall);
  if (e.kind == Class::Infinite) {
    if (b.kind == Class::Zero) {
      if (e.negative) raiseError(IllegalFunctionCall);
      return makeZero(false);
    }
    if (b.negative) raiseError(IllegalFunctionCall);
    if (e.negative) return makeZero(false);  // finite positive or +infinite base
    raiseError(Overflow);
  }
  // b = +infinity, e finite.
  if (e.kind == Class::Zero) raiseError(IllegalFunctionCall);
  if (e.negative) return makeZero(false);
  raiseError(Overflow);
}

// 32767.5 = 0xFFFF * 2^-1: |y| >= 32767.5 leaves the range of the scale step.
bool beyondScaleRange(const Rounded& y) {
  return (y.significand & IntegerBit) != 0 &&
         (y.exponent > 14 || (y.exponent == 14 && y.significand >= 0xFFFF000000000000));
}

// 1 / p, the engine's quotient, for a normal p of moderate exponent (as the fast path of the
// division) from the divisor's reciprocal: products in place of a divide.
Extended oneOver(Extended p) {
  const unsigned field = p.signExponentBits & ExponentField;
  const std::uint64_t d = p.significandBits;
  if (!isPlainProductOperand(field, d)) [[unlikely]]
    return One / p;
  int scaledUp;
  const u128 quotient =
      divideSignificandsByReciprocal(IntegerBit, d, divisorReciprocalByProducts(d), scaledUp);
  return roundPackExtended<FieldRange::KnownNormal>(
      signOfProduct(One, p), 2 * ExponentBias - std::int64_t{field} - scaledUp,
      static_cast<std::uint64_t>(quotient >> 64), static_cast<std::uint64_t>(quotient));
}

// The top word of `normalised` (bit 127 set) rounded to nearest, where every value within
// 2^marginBits units of it (0 <= marginBits <= 62) rounds the same way: the bits below the
// rounding point are neither within the margin of a half unit nor of the ends of their unit,
// and no carry leaves the word.
std::optional<std::uint64_t> surelyRoundedWord(u128 normalised, int marginBits) {
  if (marginBits < 0 || marginBits > 62) return std::nullopt;
  const auto high = static_cast<std::uint64_t>(normalised >> 64);
  const auto low = static_cast<std::uint64_t>(normalised);
  const std::uint64_t m = std::uint64_t{1} << marginBits;
  const bool down = low >= m && low < IntegerBit - m;
  const bool up = low > IntegerBit + m && low <= ~std::uint64_t{0} - m && high != ~std::uint64_t{0};
  if (!down && !up) return std::nullopt;
  return high + (up ? 1 : 0);
}

// The same for value * 2^-127 (value in Q1.127, nonzero, below 1) as an Extended, the margin
// 2^marginBits in the units of value.
std::optional<Extended> surelyRounded(u128 value, int marginBits) {
  const int shift = leadingZeros(value);
  const std::optional<std::uint64_t> rounded =
      surelyRoundedWord(shiftLeftWide(value, shift), marginBits + shift);
  if (!rounded) return std::nullopt;
  return Extended::fromBits(static_cast<std::uint16_t>(ExponentBias - shift), *rounded);
}

// p = (2^|f| - 1) + 1 from F2XM1's result, 1/p for f < 0, then p 2^n.
Extended powerOfTwoFrom(const NearestSplit& split, Extended fraction) {
  Extended p = fraction + One;
  if (split.f.kind != Class::Zero && split.f.negative) p = oneOver(p);
  return split.n != 0 ? scaleByPowerOfTwo(p, split.n) : p;
}

}  // namespace

namespace detail {

NearestSplit splitAtNearestInteger(const Rounded& y) {
  if ((y.significand & IntegerBit) == 0 || y.exponent < -1)  // |y| < 1/2: a zero or denormal too
    return {0, unpack(packExtended(y))};
  // |y| < 2^15: the whole part and the fraction, left-aligned (for |y| in [1/2, 1) all bits are
  // fraction).
  const auto [rounded, fraction, up] =
      nearestInteger(y.significand, static_cast<unsigned>(y.exponent + 1));
  const auto magnitude = static_cast<std::int32_t>(rounded);
  const std::uint64_t rest = up ? std::uint64_t{0} - fraction : fraction;  // |f| * 2^64
  const std::int32_t n = y.negative ? -magnitude : magnitude;
  if (rest == 0) return {n, Unpacked{}};
  const int shift = std::countl_zero(rest);
  return {n, Unpacked{Class::Finite, y.negative != up, -1 - shift, rest << shift}};
}

// With Y = log2 b^2 exactly, 2^f = 2^(y - n) = B 2^d for B = b^2 2^-n and d = y - Y, and
// 2^-f = (1/B) 2^-d: for the square, F2XM1's exponential is that of the tiny d, not of f.
// So 2^|f| - 1 = A (1 +- d ln 2) - 1 with A = B or 1/B, d taken as y - Y', Y' the doubled
// logarithm y was rounded from (exact in hand). Its error, in absolute terms (|d| < 2^-50,
// A < 3/2):
//   |Y' - Y| < 2^-90 (either logarithm's error, doubled)  -> A ln 2 |Y' - Y| < 2^-90
//   |2^d - (1 + d ln 2)| <= (d ln 2)^2 < 2^-101           -> times A, below 2^-100.4
//   1/B from the reciprocal of the square's word: under 4 units of 2^-127; the word products
//   of A, |d| and ln 2: under 2^-112 together; the correction's shift: 2^-127.
// so it is below 2^-89.9. The series of twoToPowerMinusOne are within 2^-110 of 2^|f| - 1, so
// its unrounded value lies within the margin (2^-88) of ours. Rounding to nearest is monotone:
// where value - margin and value + margin round to the same 64 bits, its result is those bits.
// Elsewhere (one case in about 2^20, and |f| below about 2^-25, whose rounding is finer than the
// margin) nothing is returned.
std::optional<SquaresExponential> squaresTwoToPowerMinusOne(const Unpacked& b,
                                                            const Logarithm& doubled,
                                                            const Rounded& y,
                                                            const NearestSplit& split) {
  constexpr int MarginBits = 39;  // 2^-88 in Q1.127
  // b^2 exact in one word: b = s 2^(e - 31) for a 32-bit s (every Single is such a b).
  if ((b.significand & 0xFFFFFFFF) != 0) return std::nullopt;
  const std::uint64_t s = b.significand >> 32;
  const std::uint64_t square = s * s;  // in [2^62, 2^64): b^2 = square * 2^(2e - 62)
  // B in Q1.127 is square << k (B < 2: k = 65 only for a square below 2^63).
  const std::int64_t k = 2 * std::int64_t{b.exponent} + 65 - split.n;
  // Y' = w * 2^(e - 127).
  const u128 w = doubled.normalised;
  const std::int64_t e = doubled.exponent;
  if (k < 0 || k > 65 || (k == 65 && square >= IntegerBit) || e > 13 || e < MinNormalExponent)
      [[unlikely]]
    return std::nullopt;
  const u128 scaledSquare = shiftLeftWide(u128{square}, static_cast<int>(k));  // B
  u128 a = scaledSquare;                                                       // A in Q1.127
  const bool fractionNegative = split.f.negative;
  if (fractionNegative) {
    // 1/B = 2^(254 - k) / square in Q1.127: 2^191 / d * 2^(63 - k + z) for the normalised
    // d = square * 2^z. With V = 2^64 + v, d's reciprocal, V d = 2^128 - 1 - rest, so
    // 2^191 / d = 2^63 V (1 + u + u^2 ...) for u = (1 + rest) / 2^128 < 2^-64: 2^63 V plus
    // V (1 + rest) / 2^65, the rest below 1.
    const int z = std::countl_zero(square);
    const std::uint64_t d = square << z;
    const std::int64_t drop = k - z - 63;
    if (drop < 0 || drop > 1) [[unlikely]]
      return std::nullopt;
    std::uint64_t rest;
    const std::uint64_t v = divisorReciprocalWithRest(d, rest);
    const std::uint64_t u = rest + 1;  // at most d
    const u128 tail = (u128{u} + mulHighWord(v, u)) >> 1;
    const u128 reciprocal = (TopBit | (u128{v} << 63)) + tail;
    a = drop != 0 ? reciprocal >> 1 : reciprocal;
  }
  // |y - Y'| in units of 2^(e - 127): what the rounding of w to its top word added or dropped.
  const auto wHigh = static_cast<std::uint64_t>(w >> 64), wLow = static_cast<std::uint64_t>(w);
  const bool roundedUp = y.exponent != e || y.significand != wHigh;
  const std::uint64_t apart = roundedUp ? std::uint64_t{0} - wLow : wLow;
  const bool yAbove = roundedUp != doubled.negative;  // d > 0
  // X |d| ln 2 in Q1.127 for X in Q1.127: (X 2^63) (|d| ln 2 2^(127 - e)) / 2^(63 - e).
  const std::uint64_t apartLn2 = mulHighWord(apart, word(Ln2));
  const auto timesDLn2 = [&](u128 x) {
    const u128 product = multiplyWide(static_cast<std::uint64_t>(x >> 64), apartLn2);
    return e <= -65 ? u128{0} : shiftRightWide(product, static_cast<int>(63 - e));
  };
  // 2^|f| = A 2^(-+d) and, for f < 0, 2^-|f| = B 2^d.
  const u128 correction = timesDLn2(a);
  const u128 power = yAbove != fractionNegative ? a + correction : a - correction;
  if (power <= TopBit) return std::nullopt;  // 2^|f| - 1 too small to be sure of
  const std::optional<Extended> fraction = surelyRounded(power - TopBit, MarginBits);
  if (!fraction) return std::nullopt;
  u128 inverse = 0;
  if (fractionNegative) {
    const u128 inverseCorrection = timesDLn2(scaledSquare);
    inverse = yAbove ? scaledSquare + inverseCorrection : scaledSquare - inverseCorrection;
  }
  return SquaresExponential{*fraction, power, inverse};
}

// 2^y for |y| < 32767.5: n = round(y), f = y - n, p = (2^|f| - 1) + 1, 1/p for f < 0, p 2^n.
Extended powerOfTwo(const Rounded& y) {
  const NearestSplit split = splitAtNearestInteger(y);
  const Unpacked& f = split.f;
  const Extended fraction =
      f.kind == Class::Zero ? makeZero(false) : twoToPowerMinusOne(magnitudeOf(f));
  return powerOfTwoFrom(split, fraction);
}

}  // namespace detail

namespace {

// 2 log2 b for a normal b > 0 whose significand has 24 bits (every Single), within 2^-90, and
// y, its rounding to 64 bits, where that is sure; binaryLogarithm's doubled value, which FYL2X
// rounds, lies within 2^-109 of the same exact 2 log2 b. The reductions are binaryLogarithm's,
// exact in words for such a significand; the series of log2(1 + z), z < 2^-13.99, is summed to
// z^6 (the rest below 2^-100): log2(e) z to 2 units of 2^-127, log2(e)/2 z^2 from a word
// coefficient (2^-91.9), z^3 times the rest of the series in one word (2^-103). With the tables'
// few units of 2^-127 (and 2^-112 where the fixed point has a whole part) the logarithm is
// within 2^-91, doubled 2^-90. The rounding is sure where every value within 2^-88 (more than
// the two errors together) rounds alike.
struct SquaresLogarithm {
  Logarithm doubled;
  Rounded y;
};
std::optional<SquaresLogarithm> squaresLogarithm(const Unpacked& b) {
  if ((b.significand & ((std::uint64_t{1} << 40) - 1)) != 0) return std::nullopt;
  const bool upperHalf = b.significand >= 0xC000000000000000;
  const std::int64_t wholePart = std::int64_t{b.exponent} + (upperHalf ? 1 : 0);
  // m * 2^24 for m in [3/4, 3/2), then m r1 2^34 and (1 + z) 2^62 = m r1 r2 2^62.
  const std::uint64_t m = b.significand >> (upperHalf ? 40 : 39);
  const auto i1 = static_cast<int>((m + (1u << 16)) >> 17);  // round(128 m)
  const std::uint64_t first = m * logarithms.firstFactor[i1 - FirstStageLow];
  const auto i2 = static_cast<int>((static_cast<std::int64_t>(first) - (std::int64_t{1} << 34)) >>
                                   20);  // floor((m r1 - 1) 2^14)
  const std::uint64_t z =
      first * logarithms.secondFactor[i2 + SecondStageSpan] - (std::uint64_t{1} << 62);
  // log2(1 + z) = log2(e) z - log2(e)/2 z^2 + z^3 R, in Q0.127; z * 2^64 and z^2 * 2^127 exact.
  const std::uint64_t zWord = z << 2;
  const u128 zSquared = multiplyWide(z, z) << 3;
  const std::uint64_t rest =
      word(LogSeries[1]) -
      mulHighWord(zWord, word(LogSeries[2]) -
                             mulHighWord(zWord, word(LogSeries[3]) -
                                                    mulHighWord(zWord, word(LogSeries[4]))));
  const u128 zCubed = mulHigh64(zWord, zSquared);
  const u128 series =
      mulHigh64(zWord, Log2E) - mulHigh64(word(LogSeries[0]), zSquared) + mulHigh64(rest, zCubed);
  const i128 log2M = static_cast<i128>(series) + logarithms.firstLog[i1 - FirstStageLow] +
                     logarithms.secondLog[i2 + SecondStageSpan];
  Fixed total{log2M, -127};
  if (wholePart != 0) total = Fixed{(i128{wholePart} << 112) + (log2M >> 15), -112};
  const bool negative = total.value < 0;
  const auto magnitude = static_cast<u128>(negative ? -total.value : total.value);
  if (magnitude == 0) return std::nullopt;
  const int shift = leadingZeros(magnitude);
  const std::int64_t exponent = total.scale - shift + 128;  // of the doubled logarithm
  if (exponent > 13) return std::nullopt;
  const u128 normalised = shiftLeftWide(magnitude, shift);
  const std::optional<std::uint64_t> rounded =
      surelyRoundedWord(normalised, static_cast<int>(39 - exponent));  // 2^-88
  if (!rounded) return std::nullopt;
  return SquaresLogarithm{{negative, exponent, normalised},
                          {negative, static_cast<std::int32_t>(exponent), *rounded}};
}

// 1/p for p = (2^|f| - 1) + 1 (f < 0), as the engine's quotient rounds it, from 2^|f| and
// 2^-|f| in place of a division: with P = 2^|f| and W = 2^-|f| = 1/P,
// 1/p = 1/(P + (p - P)) = W - W^2 (p - P) + W^3 (p - P)^2 ..., and |p - P| < 2^-63.7 (p
// is P rounded twice), so the third term is below 2^-127. The errors of W and P (2^-89.9 each,
// P's times W^2 < 1), W^2 from a word (2^-125) and the truncations leave the sum within 2^-88.8
// of 1/p: its rounding is sure where every value within 2^-88 rounds alike.
std::optional<Extended> squaresReciprocal(Extended p, const SquaresExponential& x) {
  if (p.signExponentBits != ExponentBias) [[unlikely]]
    return std::nullopt;                              // p in [1, 2), positive
  const u128 fixedP = u128{p.significandBits} << 64;  // Q1.127
  const bool below = fixedP < x.power;
  const u128 apart = below ? x.power - fixedP : fixedP - x.power;
  if ((apart >> 64) != 0) [[unlikely]]
    return std::nullopt;
  const auto inverseWord = static_cast<std::uint64_t>(x.inverse >> 64);  // Q1.63
  const auto inverseSquared =
      static_cast<std::uint64_t>(multiplyWide(inverseWord, inverseWord) >> 64);  // Q2.62
  const u128 term = multiplyWide(inverseSquared, static_cast<std::uint64_t>(apart)) >> 62;
  return surelyRounded(below ? x.inverse + term : x.inverse - term, 39);  // 2^-88
}

// b^2 for a normal b > 0: log2 b times 2, then 2 to that power (an even power has no sign to
// give back). Where the bits are sure, the doubled logarithm's rounding and 2^|f| - 1 come
// from the short ways for a Single's square.
Extended squareOfNormal(const Unpacked& b) {
  std::optional<SquaresLogarithm> quick = squaresLogarithm(b);
  if (!quick) {
    const Logarithm log = binaryLogarithm(b);
    const Rounded y = multiplyLogarithm(Unpacked{Class::Finite, false, 1, IntegerBit}, log);
    // The value rounded to y: the product's last bit is taken away (multiplyLogarithm).
    quick = SquaresLogarithm{{log.negative, log.exponent + 1, log.normalised & ~u128{1}}, y};
  }
  const Rounded& y = quick->y;
  if (beyondScaleRange(y)) {
    if (!y.negative) raiseError(Overflow);
    return makeZero(false);
  }
  const NearestSplit split = splitAtNearestInteger(y);
  if (split.f.kind == Class::Zero) return powerOfTwoFrom(split, makeZero(false));
  const std::optional<SquaresExponential> sure =
      squaresTwoToPowerMinusOne(b, quick->doubled, y, split);
  if (!sure) return powerOfTwoFrom(split, twoToPowerMinusOne(magnitudeOf(split.f)));
  Extended p = sure->fraction + One;
  if (split.f.negative) {
    const std::optional<Extended> reciprocal = squaresReciprocal(p, *sure);
    p = reciprocal ? *reciprocal : oneOver(p);
  }
  return split.n != 0 ? scaleByPowerOfTwo(p, split.n) : p;
}

}  // namespace

namespace {

// A normal Single's magnitude, unpacked from its widened value.
Unpacked normalMagnitude(Extended x) {
  return {Class::Finite, false,
          static_cast<std::int32_t>(x.signExponentBits & ExponentField) - ExponentBias,
          x.significandBits};
}

// The squares of two normal Singles, each step for both before the next, or nothing where a
// step of either is not sure (squareOfNormal then takes each its own way). Their y lie within
// 2^8.3 of 0, so neither leaves the scale step's range.
std::optional<PowerPair> squaresSideBySide(const Unpacked& a, const Unpacked& b) {
  const std::optional<SquaresLogarithm> logA = squaresLogarithm(a), logB = squaresLogarithm(b);
  if (!logA || !logB) return std::nullopt;
  const NearestSplit splitA = splitAtNearestInteger(logA->y);
  const NearestSplit splitB = splitAtNearestInteger(logB->y);
  if (splitA.f.kind == Class::Zero || splitB.f.kind == Class::Zero) return std::nullopt;
  const std::optional<SquaresExponential> expA =
      squaresTwoToPowerMinusOne(a, logA->doubled, logA->y, splitA);
  const std::optional<SquaresExponential> expB =
      squaresTwoToPowerMinusOne(b, logB->doubled, logB->y, splitB);
  if (!expA || !expB) return std::nullopt;
  Extended pA = expA->fraction + One, pB = expB->fraction + One;
  if (splitA.f.negative) {
    const std::optional<Extended> reciprocal = squaresReciprocal(pA, *expA);
    pA = reciprocal ? *reciprocal : oneOver(pA);
  }
  if (splitB.f.negative) {
    const std::optional<Extended> reciprocal = squaresReciprocal(pB, *expB);
    pB = reciprocal ? *reciprocal : oneOver(pB);
  }
  return PowerPair{splitA.n != 0 ? scaleByPowerOfTwo(pA, splitA.n) : pA,
                   splitB.n != 0 ? scaleByPowerOfTwo(pB, splitB.n) : pB};
}

bool isNormal(Extended x) {
  const unsigned field = x.signExponentBits & ExponentField;
  return field - 1 < ExponentField - 1 && (x.significandBits & IntegerBit) != 0;
}

}  // namespace

PowerPair powersOfSingles(Single first, Single second, Single exponent) {
  const Extended a(first), b(second), e(exponent);
  if (exponent == 2 && isNormal(a) && isNormal(b)) [[likely]] {
    // Squares of normal values raise no error, so their order is free.
    const Unpacked magnitudeA = normalMagnitude(a), magnitudeB = normalMagnitude(b);
    if (const std::optional<PowerPair> both = squaresSideBySide(magnitudeA, magnitudeB))
      return *both;
    return {squareOfNormal(magnitudeA), squareOfNormal(magnitudeB)};
  }
  return {power(a, e), power(b, e)};  // in this order
}

Extended power(Extended base, Extended exponent) {
  const unsigned baseField = base.signExponentBits & ExponentField;
  if (exponent.signExponentBits == ExponentBias + 1 && exponent.significandBits == IntegerBit &&
      baseField - 1 < ExponentField - 1 && (base.significandBits & IntegerBit) != 0) [[likely]] {
    // The square of a normal value (the distance's squares): none of the checks below can
    // fire, and an even power is not negated.
    return squareOfNormal(Unpacked{Class::Finite, false,
                                   static_cast<std::int32_t>(baseField) - ExponentBias,
                                   base.significandBits});
  }
  const Unpacked b = powerOperand(base), e = powerOperand(exponent);
  if (b.kind == Class::NotANumber || e.kind == Class::NotANumber) raiseError(IllegalFunctionCall);
  if (b.kind == Class::Infinite || e.kind == Class::Infinite) return powerOfInfinities(b, e);
  if (e.kind == Class::Zero) return One;
  if (b.kind == Class::Zero) {
    if (e.negative) raiseError(IllegalFunctionCall);
    return makeZero(false);
  }
  bool negate = false;
  if (b.negative) {
    if (e.exponent >= 64 || !isIntegral(e)) raiseError(IllegalFunctionCall);
    negate = isOdd(e);
  }
  const Rounded y = multiplyByLog2(e, magnitudeOf(b));
  if (beyondScaleRange(y)) {
    if (!y.negative) raiseError(Overflow);
    return makeZero(false);  // +0 whatever the sign of the base
  }
  const Extended p = powerOfTwo(y);
  return negate ? negated(p) : p;
}

}  // namespace veltra::numeric::soft
