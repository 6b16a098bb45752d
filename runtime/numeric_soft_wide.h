// Inside the software engine: integer arithmetic wider than a word, on unsigned __int128 in
// 64-bit words: products, shifts, quotients and the 128-bit fixed point of the elementary
// functions.
#pragma once

#include <bit>
#include <cstdint>

namespace veltra::numeric::soft::detail {

using u128 = unsigned __int128;

inline constexpr u128 TopBit = u128{1} << 127;

// The operations of every expression are small; inlined into the element step, their
// constant operands fold away.
#define VELTRA_SOFT_INLINE inline __attribute__((always_inline))

// Leading zero bits of v (128 for 0).
constexpr int leadingZeros(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(v));
}

// --- Wide multiplication and division ------------------------------------------------------
// WebAssembly has neither a 64 x 64 -> 128-bit multiply nor a 128 / 64-bit divide: the compiler
// makes each unsigned __int128 product or quotient there a library call. There they are put
// together from 32-bit halves in 64-bit arithmetic; elsewhere they are the one instruction. The
// same bits either way.
#if defined(__wasm__)
#define VELTRA_SOFT_HALVES 1
#endif

// a * b from four 32 x 32 -> 64-bit products.
constexpr u128 multiplyWideInHalves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);  // < 2^34
  const std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return (u128{high} << 64) | ((middle << 32) | (p00 & 0xFFFFFFFF));
}

// The full 128-bit product of two words.
VELTRA_SOFT_INLINE constexpr u128 multiplyWide(std::uint64_t a, std::uint64_t b) {
#ifdef VELTRA_SOFT_HALVES
  return multiplyWideInHalves(a, b);
#else
  return u128{a} * b;
#endif
}

// v << n for 0 <= n < 128 in two word shifts (a variable 128-bit shift is a library call on
// WebAssembly too).
constexpr u128 shiftLeftInHalves(u128 v, int n) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  if (n >= 64) return u128{low << (n - 64)} << 64;
  if (n == 0) return v;
  return (u128{(high << n) | (low >> (64 - n))} << 64) | (low << n);
}
VELTRA_SOFT_INLINE constexpr u128 shiftLeftWide(u128 v, int n) {
#ifdef VELTRA_SOFT_HALVES
  return shiftLeftInHalves(v, n);
#else
  return v << n;
#endif
}

// v >> n for 0 <= n < 128 in two word shifts.
constexpr u128 shiftRightInHalves(u128 v, int n) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  if (n >= 64) return high >> (n - 64);
  if (n == 0) return v;
  return (u128{high >> n} << 64) | ((low >> n) | (high << (64 - n)));
}
VELTRA_SOFT_INLINE constexpr u128 shiftRightWide(u128 v, int n) {
#ifdef VELTRA_SOFT_HALVES
  return shiftRightInHalves(v, n);
#else
  return v >> n;
#endif
}

// v shifted right by `drop` bits, every bit shifted out ORed into bit 0 (the sticky bit).
constexpr u128 shiftRightJam(u128 v, std::int64_t drop) {
  if (drop <= 0) return v;
  if (drop >= 128) return v != 0 ? 1 : 0;
  const int n = static_cast<int>(drop);
  return shiftRightWide(v, n) | (shiftLeftWide(v, 128 - n) != 0 ? 1 : 0);
}

// u128{w} << 64 when `full`, else u128{w} << 63, and v << 1 when `doubled`, else v: in word
// operations, as the compiler would merge the select of two constant shifts into one variable
// shift (a library call on WebAssembly).
VELTRA_SOFT_INLINE constexpr u128 wordAtTop(std::uint64_t w, bool full) {
  const std::uint64_t high = full ? w : w >> 1, low = full ? 0 : w << 63;
  return (u128{high} << 64) | low;
}
VELTRA_SOFT_INLINE constexpr u128 doubledIf(u128 v, bool doubled) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  const std::uint64_t newHigh = doubled ? (high << 1) | (low >> 63) : high;
  return (u128{newHigh} << 64) | (doubled ? low << 1 : low);
}

// v * w modulo 2^128, from the two words of v.
VELTRA_SOFT_INLINE constexpr u128 multiplyByWord(u128 v, std::uint64_t w) {
  const auto low = static_cast<std::uint64_t>(v), high = static_cast<std::uint64_t>(v >> 64);
  return multiplyWide(low, w) + (u128{high * w} << 64);
}

// floor(n / d) and its remainder for n >> 64 < d, by two 64 / 32-bit steps of long division in
// 32-bit digits (d normalised first, the quotient digit estimated from the top digits and
// corrected at most twice).
constexpr std::uint64_t divideWideInHalves(u128 n, std::uint64_t d, std::uint64_t& remainder) {
  constexpr std::uint64_t Digit = std::uint64_t{1} << 32;
  const int s = std::countl_zero(d);
  d <<= s;
  const u128 shifted = shiftLeftInHalves(n, s);  // n >> 64 < d: no bit is lost
  const auto high = static_cast<std::uint64_t>(shifted >> 64);
  const auto low = static_cast<std::uint64_t>(shifted);
  const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
  const std::uint64_t n1 = low >> 32, n0 = low & 0xFFFFFFFF;
  // One digit of the quotient of (top * 2^32 + next) by d, top < d.
  const auto digit = [&](std::uint64_t top, std::uint64_t next, std::uint64_t& rest) {
    std::uint64_t q = top / d1, r = top - q * d1;
    while (q >= Digit || q * d0 > ((r << 32) | next)) {
      --q;
      r += d1;
      if (r >= Digit) break;
    }
    rest = ((top << 32) | next) - q * d;  // wraps to the true rest, which is below d
    return q;
  };
  std::uint64_t rest1, rest0;
  const std::uint64_t q1 = digit(high, n1, rest1);
  const std::uint64_t q0 = digit(rest1, n0, rest0);
  remainder = rest0 >> s;
  return (q1 << 32) | q0;
}

// --- 128-bit fixed point --------------------------------------------------------------------
// A format Qi.f holds value * 2^f in a u128 (i integer bits, i + f = 128).

// floor(a * b / 2^128).
constexpr u128 mulHigh(u128 a, u128 b) {
  const auto a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const auto b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  const u128 p00 = multiplyWide(a0, b0), p01 = multiplyWide(a0, b1), p10 = multiplyWide(a1, b0),
             p11 = multiplyWide(a1, b1);
  const u128 middle =
      (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  return p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// floor(a * b / 2^64): the top 128 bits of a 64 x 128-bit product.
constexpr u128 mulHigh64(std::uint64_t a, u128 b) {
  const u128 low = multiplyWide(a, static_cast<std::uint64_t>(b));
  const u128 high = multiplyWide(a, static_cast<std::uint64_t>(b >> 64));
  return high + (low >> 64);
}

// floor(a * b / 2^64) of two 64-bit words.
constexpr std::uint64_t mulHighWord(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>(multiplyWide(a, b) >> 64);
}

// mulHigh(t * 2^k, b) for a word t and 0 <= k <= 64, in two word products: a factor with at most
// 64 significant bits, from bit k up (a significand placed in a fixed-point format). The floor
// of floor(t * b / 2^64) / 2^(64 - k) is the floor of t * b / 2^(128 - k): the same bits.
VELTRA_SOFT_INLINE constexpr u128 mulHighShifted(std::uint64_t t, int k, u128 b) {
  return shiftRightWide(mulHigh64(t, b), 64 - k);
}

// floor(n / d) and its remainder, for n / d < 2^64 (n >> 64 < d): one hardware divide where
// there is one for this shape.
inline std::uint64_t divide128(u128 n, std::uint64_t d, std::uint64_t& remainder) {
#if defined(__x86_64__)
  std::uint64_t quotient, rest;
  __asm__("divq %4"
          : "=a"(quotient), "=d"(rest)
          : "a"(static_cast<std::uint64_t>(n)), "d"(static_cast<std::uint64_t>(n >> 64)), "rm"(d)
          : "cc");
  remainder = rest;
  return quotient;
#elif defined(VELTRA_SOFT_HALVES)
  return divideWideInHalves(n, d, remainder);
#else
  remainder = static_cast<std::uint64_t>(n % d);
  return static_cast<std::uint64_t>(n / d);
#endif
}

// floor(n / d) and its remainder for n >> 64 < d, d normalised (bit 63 set), from the reciprocal
// v = floor((2^128 - 1) / d) - 2^64 by two multiplications (the 2-by-1 division of Moller and
// Granlund, "Improved division by invariant integers").
inline std::uint64_t divideByReciprocal(u128 n, std::uint64_t d, std::uint64_t v,
                                        std::uint64_t& remainder) {
  const u128 q = multiplyWide(v, static_cast<std::uint64_t>(n >> 64)) + n;
  std::uint64_t quotient = static_cast<std::uint64_t>(q >> 64) + 1;
  std::uint64_t rest = static_cast<std::uint64_t>(n) - quotient * d;
  const std::uint64_t over = std::uint64_t{0} - (rest > static_cast<std::uint64_t>(q) ? 1 : 0);
  quotient += over;  // one less where the first guess was one too many (a mask: unpredictable)
  rest += over & d;
  if (rest >= d) [[unlikely]] {
    ++quotient;
    rest -= d;
  }
  remainder = rest;
  return quotient;
}

// The reciprocal of a normalised divisor d, for divideByReciprocal.
constexpr std::uint64_t divisorReciprocal(std::uint64_t d) {
  return static_cast<std::uint64_t>(((u128{~d} << 64) | ~std::uint64_t{0}) / d);
}

// 2^19 / i less a little, for i = 256..511: the 11-bit first guess of divisorReciprocalByProducts.
struct ReciprocalSeeds {
  std::uint16_t value[256] = {};
  constexpr ReciprocalSeeds() {
    for (unsigned i = 0; i < 256; ++i)
      value[i] = static_cast<std::uint16_t>(((1u << 19) - 3u * (1u << 8)) / (i + 256));
  }
};
inline constexpr ReciprocalSeeds reciprocalSeeds{};

// divisorReciprocal(d) without a divide (a 128 / 64-bit divide is slow, and a library of 64-bit
// divides on WebAssembly): an estimate from the top nine bits refined by Newton steps in word
// products (Moller and Granlund's reciprocal of a word), then made exact: v is the largest
// value with (2^64 + v) d <= 2^128 - 1, so the steps below settle it whatever the estimate. Also
// the rest 2^128 - 1 - (2^64 + v) d, in [0, d).
VELTRA_SOFT_INLINE std::uint64_t divisorReciprocalWithRest(std::uint64_t d, std::uint64_t& rest) {
  const std::uint64_t d40 = (d >> 24) + 1;
  const std::uint64_t v0 = reciprocalSeeds.value[(d >> 55) - 256];
  const std::uint64_t v1 = (v0 << 11) - ((v0 * v0 * d40) >> 40) - 1;
  const std::uint64_t v2 = (v1 << 13) + ((v1 * ((std::uint64_t{1} << 60) - v1 * d40)) >> 47);
  const std::uint64_t halfUp = (d >> 1) + (d & 1);  // ceil(d / 2)
  const std::uint64_t e = ((v2 >> 1) & (std::uint64_t{0} - (d & 1))) - v2 * halfUp;
  std::uint64_t v = (v2 << 31) + (mulHighWord(v2, e) >> 1);
  // (2^64 + v) d = d 2^64 + v d against 2^128 - 1, that is v d against `room`.
  const u128 room = (u128{~d} << 64) | ~std::uint64_t{0};
  u128 product = multiplyWide(v, d);
  while (product > room) [[unlikely]] {
      --v;
      product -= d;
    }
  // The estimate is the reciprocal or one short of it, either way at random: a mask first.
  const std::uint64_t shortMask = std::uint64_t{0} - (room - product >= d ? 1 : 0);
  v += shortMask & 1;
  product += shortMask & d;
  while (room - product >= d) [[unlikely]] {
      ++v;
      product += d;
    }
  rest = static_cast<std::uint64_t>(room - product);
  return v;
}
VELTRA_SOFT_INLINE std::uint64_t divisorReciprocalByProducts(std::uint64_t d) {
  std::uint64_t rest;
  return divisorReciprocalWithRest(d, rest);
}

// floor(num * 2^fractionBits / den) by long division, for a result below 2^128 (table building).
constexpr u128 divideFixed(u128 num, u128 den, int fractionBits) {
  u128 quotient = num / den, rest = num % den;
  for (int i = 0; i < fractionBits; ++i) {
    const bool carry = (rest >> 127) != 0;
    rest <<= 1;
    quotient <<= 1;
    if (carry || rest >= den) {
      rest -= den;
      quotient |= 1;
    }
  }
  return quotient;
}

}  // namespace veltra::numeric::soft::detail
