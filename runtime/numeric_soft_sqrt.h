// Inside the software engine: the square root. The floor root of the significand, with its
// remainder, is formed out of line (numeric_soft.cpp); the remainder decides the tail, and the
// one round-and-pack step rounds.
#pragma once

#include <cstdint>

#include "runtime/numeric_soft_round.h"

namespace veltra::numeric::soft {

namespace detail {
// Zeros, negative values, infinities and NaNs as square root operands.
Extended squareRootSpecial(Extended x);
// Floor square root of n in [2^126, 2^128) and the remainder n - root^2.
std::uint64_t floorSquareRoot(u128 n, u128& remainder);
}  // namespace detail

VELTRA_SOFT_INLINE Extended squareRoot(Extended x) {
  using namespace detail;
  const Unpacked u = unpack(x);
  if (u.kind != Class::Finite || u.negative) [[unlikely]]
    return squareRootSpecial(x);
  // value = sig * 2^(e - 63); with n = sig * 2^k (k = 63 or 64, k + e odd) the root is
  // sqrt(n) * 2^((e - 63 - k) / 2), and sqrt(n) lies in [2^63, 2^64).
  const int k = (u.exponent & 1) != 0 ? 64 : 63;
  const u128 radicand = wordAtTop(u.significand, k == 64);
  u128 remainder;
  const std::uint64_t root = floorSquareRoot(radicand, remainder);
  // The exact root exceeds root + 1/2 when the remainder exceeds root (it is never exactly
  // halfway); any nonzero remainder is sticky.
  const std::uint64_t tail = (remainder > root ? IntegerBit : 0) | (remainder != 0 ? 1 : 0);
  // root >= 2^63 is normalised, with the value (root + tail / 2^64) * 2^(e - 63).
  return roundPackExtended(0, (std::int64_t{u.exponent} + 63 - k) / 2 + ExponentBias, root, tail);
}

}  // namespace veltra::numeric::soft
