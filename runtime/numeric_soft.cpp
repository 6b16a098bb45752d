// The software engine's out-of-line arithmetic: the square root's core and the special operands
// of addition, division and the square root. Each is the IEEE 754 operation on Extended values as
// the x87 does it with the program's control settings (64-bit precision, nearest-even, invalid
// operation, division by zero and overflow unmasked), each error detected as the hardware engine
// detects it.
#include "runtime/numeric_soft.h"

namespace veltra::numeric::soft {

using namespace detail;

namespace {

// 1 / sqrt(t) at t = i / 1024, i = 256..1024, in Q2.30: between two of them the reciprocal
// root is interpolated linearly, to about 2^-19.
constexpr unsigned SeedBits = 10, FirstSeed = 1u << (SeedBits - 2), LastSeed = 1u << SeedBits;
struct ReciprocalRootSeeds {
  std::uint32_t value[LastSeed - FirstSeed + 1] = {};
  constexpr ReciprocalRootSeeds() {
    for (unsigned i = FirstSeed; i <= LastSeed; ++i) {
      // (2^30 / sqrt(i / 2^10))^2 = 2^70 / i.
      const u128 square = (u128{1} << 70) / i;
      std::uint64_t low = 0, high = std::uint64_t{1} << 32;
      while (high - low > 1) {
        const std::uint64_t middle = (low + high) / 2;
        (multiplyWide(middle, middle) <= square ? low : high) = middle;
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

// The reciprocal root R ~ 1/sqrt(t / 2^64) in Q2.62 from the interpolated seed by one Newton step
// R' = R (3 - t R^2) / 2 (to about 2^-37), then s0 = t R ~ sqrt(n) and one Newton step on n
// itself, s1 = s0 + (n - s0^2) R / 2, the root or one off; the exact square settles it.
std::uint64_t floorSquareRoot(u128 n, u128& remainder) {
  constexpr std::uint64_t Largest = ~std::uint64_t{0};
  const auto t = static_cast<std::uint64_t>(n >> 64);  // in [2^62, 2^64)
  const std::uint32_t* seed = &reciprocalRootSeeds.value[(t >> (64 - SeedBits)) - FirstSeed];
  const std::uint64_t along = (t >> (32 - SeedBits)) & 0xFFFFFFFF;  // the place between two seeds
  std::uint64_t r = (std::uint64_t{seed[0]} - ((std::uint64_t{seed[0] - seed[1]} * along) >> 32))
                    << 32;
  const std::uint64_t tr2 = mulHighWord(t, mulHighWord(r, r));  // t R^2 in Q4.60
  r = mulHighWord(r, (std::uint64_t{3} << 60) - tr2) << 3;      // one Newton step
  const std::uint64_t tr = mulHighWord(t, r);                   // sqrt(n) / 4, up to the error of R
  const std::uint64_t s0 = tr >= std::uint64_t{1} << 62 ? Largest : tr << 2;
  // The correction's sign is either way at random: masks, not a branch.
  const u128 s0Square = multiplyWide(s0, s0);
  const bool below = s0Square <= n;
  const u128 step = mulHigh64(r, below ? n - s0Square : s0Square - n) >> 63;  // < 2^40
  const u128 stepMask = u128{0} - (below ? 0 : 1);
  const u128 estimate = u128{s0} + ((step ^ stepMask) + (stepMask & 1));  // s0 +- step
  std::uint64_t root = estimate > Largest ? Largest : static_cast<std::uint64_t>(estimate);
  u128 square = multiplyWide(root, root);
  // The estimate is the root or one off; a step changes the square by 2 root -+ 1.
  while (square > n) {
    square -= 2 * u128{root} - 1;
    --root;
  }
  while (root < Largest && n - square > 2 * u128{root}) {  // (root + 1)^2 <= n
    square += 2 * u128{root} + 1;
    ++root;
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

namespace detail {

Extended squareRootSpecial(Extended x) {
  const Unpacked u = unpack(x);
  if (u.kind == Class::NotANumber) raiseError(Overflow);
  if (u.negative && u.kind != Class::Zero) raiseError(IllegalFunctionCall);
  return x;  // +0 and -0 are their own roots, and +infinity is its own
}

}  // namespace detail

}  // namespace veltra::numeric::soft
