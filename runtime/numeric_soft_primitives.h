// Inside the software engine: the x87 primitives of the elementary functions, emulated
// (numeric_soft_elementary.cpp), and the steps of the power function between them.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft::detail {

// FPREM by the 64-bit pi/4 for 0 < a <= 2^31: the low three bits of the quotient and the exact
// reduced angle (the remainder r for an even quotient, pi/4 - r for an odd one).
struct ReducedAngle {
  unsigned octant;  // the quotient modulo 8
  Unpacked angle;   // 0 <= angle <= pi/4 (the 64-bit pi/4), exact
};
ReducedAngle reduceByQuarterPi(const Unpacked& a);

// FPTAN's tangent of 0 <= r <= pi/4 (64-bit pi/4), rounded to 64 bits.
Extended tangent(const Unpacked& r);

// log2 b of a finite b > 0 as FYL2X forms it before the product: normalised * 2^(exponent - 127)
// with bit 127 of normalised set, or normalised = 0 for log2 1 = 0. Within 2^-111 of the exact
// logarithm: its fixed point holds 112 or more bits below the point, and the series and tables
// summed there are each within a few units of 2^-127.
struct Logarithm {
  bool negative;
  std::int64_t exponent;
  u128 normalised;
};
Logarithm binaryLogarithm(const Unpacked& b);

// FYL2X: e * log2(b) for finite nonzero e and finite b > 0, rounded once to the 64-bit
// significand, with no bound on the exponent: the power function judges the size itself.
Rounded multiplyByLog2(const Unpacked& e, const Unpacked& b);
// The same from the logarithm already formed.
Rounded multiplyLogarithm(const Unpacked& e, const Logarithm& log);

// F2XM1: 2^f - 1 for 0 < f <= 1/2, rounded to 64 bits.
Extended twoToPowerMinusOne(const Unpacked& f);

// y = n + f: n the integer nearest y, ties to even (FRNDINT), and f = y - n, exact as on the
// x87 (|f| <= 1/2; +0 for an integral y).
struct NearestSplit {
  std::int32_t n;
  Unpacked f;
};
NearestSplit splitAtNearestInteger(const Rounded& y);

// 2^y for |y| < 32767.5: n = round(y), f = y - n, p = (2^|f| - 1) + 1, 1/p for f < 0, p 2^n.
Extended powerOfTwo(const Rounded& y);

// F2XM1's 2^|f| - 1 for the square of b (normal, positive), where y = n + f is the rounding of
// `doubled` (2 log2 b, within 2^-90), worked out from b^2 itself in place of the series, with
// what the reciprocal of (2^|f| - 1) + 1 needs for f < 0; nothing where the bits are not sure
// (twoToPowerMinusOne then gives them).
struct SquaresExponential {
  Extended fraction;  // 2^|f| - 1, as F2XM1 rounds it
  u128 power;         // 2^|f| in Q1.127, within 2^-89.9
  u128 inverse;       // 2^-|f| in Q1.127, within 2^-89.9 (for f < 0)
};
std::optional<SquaresExponential> squaresTwoToPowerMinusOne(const Unpacked& b,
                                                            const Logarithm& doubled,
                                                            const Rounded& y,
                                                            const NearestSplit& split);

// x * 2^n exactly (FSCALE): rounded only when the result falls below the normal range; an
// overflow raises error 6.
Extended scaleByPowerOfTwo(Extended x, std::int32_t n);

}  // namespace veltra::numeric::soft::detail
