// Sums, differences and products of two Singles without a result check.
#pragma once

#include "runtime/numeric.h"

namespace veltra::numeric {

// A Single widened exactly to the Extended type X of an engine, for the sums, differences and
// products of two Singles, which need no check of their result. Every Single the program holds
// is finite: each store checks it, and the constants, the clock and the generator give finite
// values. For finite Singles a and b, |a + b| and |a - b| are below 2^129 and |a * b| below
// 2^256, far inside the Extended range (below 2^16384), and no NaN can come from them (that takes
// an infinity or a NaN operand). And the program stores every such result at once: were an
// operand ever infinite or NaN, the store would raise the same error (6, "Overflow") on the same
// line as the check would have.
template <class X>
struct FiniteSingle {
  Single single;
  explicit FiniteSingle(Single s) : single(s) {}
  operator X() const { return X(single); }  // in every other use, the Extended value
};

// The sum, difference or product of two finite Singles, rounded once: to a Single where it is
// stored, else kept Extended. Stored at once (as every one in the program is), the Single
// arithmetic of the host gives the Single that the Extended value rounds to: the exact result
// of two Singles, rounded to Extended's 64 bits and then to a Single's 24, is the exact result
// rounded once to 24 bits, as 64 >= 2 * 24 + 2 bits leave no room for a second rounding to
// differ (and where the Extended value is exact, there is one rounding only). A result beyond
// the largest Single is infinite either way, and the store's check raises "Overflow" for both.
// So neither engine needs its own arithmetic for these stores.
enum class SingleOperation : std::uint8_t { Add, Subtract, Multiply };

template <class X, SingleOperation Operation>
struct SinglesResult {
  Single a, b;
  // In every use other than a store, the Extended value, without a result check.
  operator X() const {
    if constexpr (Operation == SingleOperation::Add) return addWithoutCheck(X(a), X(b));
    if constexpr (Operation == SingleOperation::Subtract) return subtractWithoutCheck(X(a), X(b));
    if constexpr (Operation == SingleOperation::Multiply) return multiplyWithoutCheck(X(a), X(b));
  }
  Single rounded() const {
    if constexpr (Operation == SingleOperation::Add) return a + b;
    if constexpr (Operation == SingleOperation::Subtract) return a - b;
    if constexpr (Operation == SingleOperation::Multiply) return a * b;
  }
};

template <class X, SingleOperation Operation>
Single storeSingle(SinglesResult<X, Operation> result) {
  const Single s = result.rounded();
  if (!__builtin_isfinite(s)) [[unlikely]]
    raiseError(Overflow);
  return s;
}

template <class X>
SinglesResult<X, SingleOperation::Add> operator+(FiniteSingle<X> a, FiniteSingle<X> b) {
  return {a.single, b.single};
}
template <class X>
SinglesResult<X, SingleOperation::Subtract> operator-(FiniteSingle<X> a, FiniteSingle<X> b) {
  return {a.single, b.single};
}
template <class X>
SinglesResult<X, SingleOperation::Multiply> operator*(FiniteSingle<X> a, FiniteSingle<X> b) {
  return {a.single, b.single};
}

// Two finite Singles compare as their widened values do (widening is exact, and +0 equals -0
// in both), so the host's comparison of Singles answers for them; a NaN, which the comparison
// reports as an error, goes to the engine's comparison.
template <class X>
[[gnu::always_inline]] inline Comparison compareValues(FiniteSingle<X> left,
                                                       FiniteSingle<X> right) {
  const Single a = left.single, b = right.single;
  if (!__builtin_isnan(a) && !__builtin_isnan(b)) [[likely]]
    return a < b ? Comparison::Less : (a > b ? Comparison::Greater : Comparison::Equal);
  return compareValues(X(a), X(b));
}

// power of two finite Singles: the same result and the same errors as power of the widened
// values; the hardware engine tells these operands apart more cheaply.
template <class X>
X power(FiniteSingle<X> base, FiniteSingle<X> exponent) {
  return power(X(base.single), X(exponent.single));
}
#ifdef VELTRA_HAS_X87
inline x87::Extended power(FiniteSingle<x87::Extended> base, FiniteSingle<x87::Extended> exponent) {
  return x87::powerOfSingles(base.single, exponent.single);
}
#endif

// The powers of two finite Singles to one exponent: power(first, exponent), then
// power(second, exponent), and the error of the first that fails; the hardware engine works
// the two out side by side.
template <class X>
struct Powers {
  X first, second;
};
template <class X>
Powers<X> powers(FiniteSingle<X> first, FiniteSingle<X> second, FiniteSingle<X> exponent) {
  return {power(first, exponent), power(second, exponent)};  // in this order
}
inline Powers<soft::Extended> powers(FiniteSingle<soft::Extended> first,
                                     FiniteSingle<soft::Extended> second,
                                     FiniteSingle<soft::Extended> exponent) {
  const soft::PowerPair both = soft::powersOfSingles(first.single, second.single, exponent.single);
  return {both.first, both.second};
}
#ifdef VELTRA_HAS_X87
inline Powers<x87::Extended> powers(FiniteSingle<x87::Extended> first,
                                    FiniteSingle<x87::Extended> second,
                                    FiniteSingle<x87::Extended> exponent) {
  const x87::PowerPair both = x87::powersOfSingles(first.single, second.single, exponent.single);
  return {both.first, both.second};
}
#endif

}  // namespace veltra::numeric
