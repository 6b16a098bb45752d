// High-precision references for the numeric engines' tests: a 113-bit binary floating type, the
// value of an Extended of either engine in it, the distance in units of the last place, the
// rounding of a reference to the 64-bit significand, and series for sine, cosine, tangent,
// base-2 logarithm and 2^x - 1 accurate to well below 2^-64.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace veltra::testing {

#if defined(__x86_64__) || defined(__i386__)
using Quad = __float128;
#else
using Quad = long double;  // IEEE binary128 on aarch64 Linux
static_assert(std::numeric_limits<long double>::digits == 113);
#endif

inline constexpr int ExtendedBias = 16383;
inline constexpr std::uint64_t ExtendedIntegerBit = std::uint64_t{1} << 63;

// 2^n, exact for every n in the Quad range.
inline Quad power2(int n) {
  Quad result = 1, base = n >= 0 ? 2 : 0.5;
  for (unsigned k = static_cast<unsigned>(n >= 0 ? n : -n); k != 0; k >>= 1) {
    if ((k & 1) != 0) result *= base;
    base *= base;
  }
  return result;
}

// q * 2^n in two steps, so that 2^n itself need not be in range.
inline Quad scaled(Quad q, int n) {
  return q * power2(n / 2) * power2(n - n / 2);
}

inline Quad magnitudeOf(Quad q) {
  return q < 0 ? -q : q;
}

// The exponent e of a finite nonzero q: 2^e <= |q| < 2^(e+1).
inline int binaryExponent(Quad q) {
  const Quad m = magnitudeOf(q);
  int e = 0;
  Quad p = 1;
  while (m >= p * power2(64)) p *= power2(64), e += 64;
  while (m < p) p /= power2(64), e -= 64;
  while (m >= 2 * p) p *= 2, ++e;
  return e;
}

// A nonnegative Quad below 2^64 that is a whole number plus a fraction, rounded to the nearest
// whole number with ties to even.
inline std::uint64_t roundToWhole(Quad m) {
  auto whole = static_cast<std::uint64_t>(m);  // truncation: m >= 0
  const Quad fraction = m - static_cast<Quad>(whole);
  if (fraction > Quad(0.5) || (fraction == Quad(0.5) && (whole & 1) != 0)) ++whole;
  return whole;
}

// The 80-bit encoding nearest to v (ties to even), denormals and the specials included.
struct ExtendedBits {
  std::uint16_t signExponent = 0;
  std::uint64_t significand = 0;
};
inline ExtendedBits extendedBitsOf(Quad v) {
  if (v != v) return {0x7FFF, 0xC000000000000000};
  const std::uint16_t sign =
      (v < 0 || (v == 0 && std::signbit(static_cast<double>(v)))) ? 0x8000 : 0;
  const Quad m = magnitudeOf(v);
  if (m == 0) return {sign, 0};
  if (m - m != 0) return {static_cast<std::uint16_t>(sign | 0x7FFF), ExtendedIntegerBit};
  const int e = binaryExponent(m);
  if (e < 1 - ExtendedBias) {  // a denormal: units of 2^-16445
    const std::uint64_t units = roundToWhole(scaled(m, ExtendedBias - 1 + 63));
    const bool normal = units == ExtendedIntegerBit;  // rounded up to the smallest normal
    return {static_cast<std::uint16_t>(sign | (normal ? 1 : 0)), units};
  }
  const Quad significand = scaled(m, 63 - e);   // in [2^63, 2^64)
  if (significand >= power2(64) - Quad(0.5)) {  // rounds up to 2^(e+1)
    return {static_cast<std::uint16_t>(sign | (e + 1 + ExtendedBias)), ExtendedIntegerBit};
  }
  return {static_cast<std::uint16_t>(sign | (e + ExtendedBias)), roundToWhole(significand)};
}

// The Extended of either engine nearest to v.
template <class X>
X extendedOf(Quad v) {
  const ExtendedBits bits = extendedBitsOf(v);
  return X::fromBits(bits.signExponent, bits.significand);
}

// The value of a finite Extended of either engine, exactly.
template <class X>
Quad quadOf(X x) {
  const int field = x.signExponent() & 0x7FFF;
  const Quad magnitude =
      static_cast<Quad>(x.significand()) * power2((field == 0 ? 1 : field) - ExtendedBias - 63);
  return (x.signExponent() & 0x8000) != 0 ? -magnitude : magnitude;
}

// |x - reference| in units of the last place of x's 64-bit significand; an x of zero is 0 units
// from a zero reference and infinitely far from any other.
template <class X>
double ulpsFrom(X x, Quad reference) {
  const int field = x.signExponent() & 0x7FFF;
  if (x.significand() == 0) return reference == 0 ? 0.0 : 1e30;
  const Quad difference = magnitudeOf(quadOf(x) - reference);
  return static_cast<double>(difference / power2((field == 0 ? 1 : field) - ExtendedBias - 63));
}

// q rounded to a 64-bit significand, ties to even (the rounding of every x87 result).
inline Quad roundTo64Bits(Quad q) {
  if (q == 0) return q;
  const int e = binaryExponent(q);
  const Quad whole = static_cast<Quad>(roundToWhole(scaled(magnitudeOf(q), 63 - e)));
  const Quad rounded = scaled(whole, e - 63);
  return q < 0 ? -rounded : rounded;
}

// --- Sine and cosine ------------------------------------------------------------------------

// Taylor series for |t| <= pi/4, to below 2^-113.
inline Quad taylorSine(Quad t) {
  Quad term = t, sum = t;
  for (int n = 2; n < 60; n += 2) {
    term = -term * t * t / (n * (n + 1));
    sum += term;
  }
  return sum;
}
inline Quad taylorCosine(Quad t) {
  Quad term = 1, sum = 1;
  for (int n = 1; n < 60; n += 2) {
    term = -term * t * t / (n * (n + 1));
    sum += term;
  }
  return sum;
}

inline Quad fromParts(std::uint64_t high, std::uint64_t low, int exponent) {
  const unsigned __int128 m = (static_cast<unsigned __int128>(high) << 64) | low;
  return static_cast<Quad>(m) * power2(exponent);
}

// The true sine or cosine of a >= 0, with pi/2 in three parts of 80, 79 and 113 bits (k * part
// is exact for k < 2^33).
inline Quad trueSineOrCosine(Quad a, bool cosineWanted) {
  const Quad halfPi1 = fromParts(0xc90f, 0xdaa22168c234c4c6, -79);
  const Quad halfPi2 = fromParts(0x628b, 0x80dc1cd129024e08, -159);
  const Quad halfPi3 = fromParts(0x114cf98e80417, 0x7d4c76273644a294, -272);
  const auto k = static_cast<std::int64_t>(a / (halfPi1 + halfPi2) + Quad(0.5));
  const Quad t = ((a - k * halfPi1) - k * halfPi2) - k * halfPi3;
  const unsigned quadrant = static_cast<unsigned>(k & 3) + (cosineWanted ? 1 : 0);
  const Quad value = (quadrant & 1) != 0 ? taylorCosine(t) : taylorSine(t);
  return (quadrant & 2) != 0 ? -value : value;
}

// The method with exact sine and cosine of the reduced angle, for a >= 0: a = q * pi64/4 + r
// (exact), t = r or pi64/4 - r (rounded to 64 bits, as on the x87), the octant's identities.
inline Quad modelSineOrCosine(Quad a, bool cosineWanted) {
  const Quad quarterPi = fromParts(0, 0xC90FDAA22168C235, -64);
  auto q = static_cast<std::int64_t>(a / quarterPi);
  Quad r = a - q * quarterPi;
  if (r < 0) {
    r += quarterPi;
    --q;
  } else if (r >= quarterPi) {
    r -= quarterPi;
    ++q;
  }
  const Quad t = (q & 1) != 0 ? roundTo64Bits(quarterPi - roundTo64Bits(r)) : roundTo64Bits(r);
  const unsigned octant = static_cast<unsigned>(q & 7);
  const bool swapped = ((octant + 1) & 2) != 0;
  const Quad value = swapped != cosineWanted ? taylorCosine(t) : taylorSine(t);
  const bool negative = ((cosineWanted ? octant + 2 : octant) & 4) != 0;
  return negative ? -value : value;
}

// --- The x87 primitives: tangent, logarithm, 2^x - 1 -------------------------------------------

inline Quad tangentReference(Quad t) {
  return taylorSine(t) / taylorCosine(t);
}

// atanh u for |u| <= 1/3.
inline Quad atanhSeries(Quad u) {
  Quad power = u, sum = u;
  for (int n = 1; n < 60; ++n) {
    power *= u * u;
    sum += power / (2 * n + 1);
  }
  return sum;
}
inline Quad ln2() {
  return 2 * atanhSeries(Quad(1) / 3);
}
// log2 of m * 2^e, m in [3/4, 3/2).
inline Quad log2Reference(Quad m, int e) {
  return e + 2 * atanhSeries((m - 1) / (m + 1)) / ln2();
}
inline Quad exp2m1Reference(Quad f) {
  const Quad w = f * ln2();
  Quad term = w, sum = w;
  for (int n = 2; n < 60; ++n) {
    term = term * w / n;
    sum += term;
  }
  return sum;
}

}  // namespace veltra::testing
