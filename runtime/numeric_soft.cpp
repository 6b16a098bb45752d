// The software engine's out-of-line arithmetic: the square root and the special operands of
// addition and division. Each is the IEEE 754 operation on Extended values as the x87 does it with
// the program's control settings (64-bit precision, nearest-even, invalid operation, division by
// zero and overflow unmasked), each error detected as the hardware engine detects it.
#include "runtime/numeric_soft.h"

namespace veltra::numeric::soft {

using namespace detail;

namespace {

// Seeds of 1 / sqrt(t) for t = (i + 1/2) / 1024, i = 256..1023, in Q2.30 (to about 2^-10).
constexpr unsigned SeedBits = 10, FirstSeed = 1u << (SeedBits - 2);
struct ReciprocalRootSeeds {
  std::uint32_t value[(1u << SeedBits) - FirstSeed] = {};
  constexpr ReciprocalRootSeeds() {
    for (unsigned i = FirstSeed; i < (1u << SeedBits); ++i) {
      // (2^30 / sqrt((2i + 1) / 2^11))^2 = 2^71 / (2i + 1).
      const u128 square = (u128{1} << 71) / (2 * i + 1);
      std::uint64_t low = 0, high = std::uint64_t{1} << 32;
      while (high - low > 1) {
        const std::uint64_t middle = (low + high) / 2;
        (u128{middle} * middle <= square ? low : high) = middle;
      }
      value[i - FirstSeed] = static_cast<std::uint32_t>(low);
    }
  }
};
constexpr ReciprocalRootSeeds reciprocalRootSeeds{};

}  // namespace

namespace detail {

Extended addSpecial(Extended left, Extended right) {
  const Unpacked a = unpack(left), b = unpack(right);
  if (a.kind > Class::Finite || b.kind > Class::Finite) invalidOrOverflow();
  if (a.kind == Class::Zero && b.kind == Class::Zero) return makeZero(a.negative && b.negative);
  const Unpacked& x = a.kind == Class::Zero ? b : a;
  return roundExtended(x.negative, std::int64_t{x.exponent} - 63, x.significand);  // canonical
}

// The reciprocal root R ~ 1/sqrt(t / 2^64) in Q2.62 from the seed by two Newton steps
// R' = R (3 - t R^2) / 2 (to about 2^-38), then s0 = t R ~ sqrt(n) and one Newton step on n
// itself, s1 = s0 + (n - s0^2) R / 2, the root or one off; the exact square settles it.
std::uint64_t floorSquareRoot(u128 n, u128& remainder) {
  constexpr std::uint64_t Largest = ~std::uint64_t{0};
  const auto t = static_cast<std::uint64_t>(n >> 64);  // in [2^62, 2^64)
  std::uint64_t r = std::uint64_t{reciprocalRootSeeds.value[(t >> (64 - SeedBits)) - FirstSeed]}
                    << 32;
  for (int step = 0; step < 2; ++step) {
    const std::uint64_t tr2 = mulHighWord(t, mulHighWord(r, r));  // t R^2 in Q4.60
    r = mulHighWord(r, (std::uint64_t{3} << 60) - tr2) << 3;
  }
  const std::uint64_t tr = mulHighWord(t, r);  // sqrt(n) / 4, up to the error of R
  const std::uint64_t s0 = tr >= std::uint64_t{1} << 62 ? Largest : tr << 2;
  // The correction's sign is either way at random: masks, not a branch.
  const u128 s0Square = u128{s0} * s0;
  const bool below = s0Square <= n;
  const u128 step = mulHigh64(r, below ? n - s0Square : s0Square - n) >> 63;  // < 2^40
  const u128 stepMask = u128{0} - (below ? 0 : 1);
  const u128 estimate = u128{s0} + ((step ^ stepMask) + (stepMask & 1));  // s0 +- step
  std::uint64_t root = estimate > Largest ? Largest : static_cast<std::uint64_t>(estimate);
  u128 square = u128{root} * root;
  while (square > n) {  // the estimate is the root or one off
    --root;
    square = u128{root} * root;
  }
  while (root < Largest && n - square > 2 * u128{root}) {  // (root + 1)^2 <= n
    ++root;
    square = u128{root} * root;
  }
  remainder = n - square;
  return root;
}

}  // namespace detail

namespace detail {

Extended divideSpecial(Extended left, Extended right) {
  const Unpacked a = unpack(left), b = unpack(right);
  // A zero divisor first: a finite nonzero dividend (a denormal too) is a division by zero;
  // 0/0 and NaN/0 are invalid operations and an infinity over zero is infinite, error 6 alike.
  if (b.kind == Class::Zero) raiseError(a.kind == Class::Finite ? DivisionByZero : Overflow);
  if (a.kind == Class::NotANumber || b.kind == Class::NotANumber || a.kind == Class::Infinite)
    invalidOrOverflow();
  return makeZero(a.negative != b.negative);  // zero / finite, finite / infinity
}

}  // namespace detail

Extended squareRoot(Extended x) {
  const Unpacked u = unpack(x);
  if (u.kind == Class::Zero) return x;  // +0 and -0 are their own roots
  if (u.kind == Class::NotANumber) raiseError(Overflow);
  if (u.negative) raiseError(IllegalFunctionCall);
  if (u.kind == Class::Infinite) return x;  // the root of +infinity is +infinity
  // value = sig * 2^(e - 63); with n = sig * 2^k (k = 63 or 64, k + e odd) the root is
  // sqrt(n) * 2^((e - 63 - k) / 2), and sqrt(n) lies in [2^63, 2^64).
  const int k = (u.exponent & 1) != 0 ? 64 : 63;
  u128 remainder;
  const std::uint64_t root = floorSquareRoot(u128{u.significand} << k, remainder);
  // The exact root exceeds root + 1/2 when the remainder exceeds root (it is never exactly
  // halfway); any nonzero remainder is sticky.
  const u128 wide =
      (u128{root} << 64) | (remainder > root ? IntegerBit : 0) | (remainder != 0 ? 1 : 0);
  // root >= 2^63: wide is normalised, with the value wide * 2^(e - 127).
  return packExtended(
      roundToPrecision(false, (std::int64_t{u.exponent} + 63 - k) / 2, wide, ExtendedPrecision));
}

}  // namespace veltra::numeric::soft
