// Sums, differences and products of two Singles without a result check.
#pragma once

#include "runtime/numeric.h"
#include "runtime/numeric_soft_stand_ins.h"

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
  X value;
  explicit FiniteSingle(Single s) : single(s), value(s) {}
  operator X() const { return value; }  // in every other use, the Extended value
};

template <class X>
X operator+(FiniteSingle<X> a, FiniteSingle<X> b) {
  return addWithoutCheck(a.value, b.value);
}
template <class X>
X operator-(FiniteSingle<X> a, FiniteSingle<X> b) {
  return subtractWithoutCheck(a.value, b.value);
}
template <class X>
X operator*(FiniteSingle<X> a, FiniteSingle<X> b) {
  return multiplyWithoutCheck(a.value, b.value);
}

// power of two finite Singles: the same result and the same errors as power of the widened
// values; the hardware engine tells these operands apart more cheaply.
template <class X>
X power(FiniteSingle<X> base, FiniteSingle<X> exponent) {
  return power(base.value, exponent.value);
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
#ifdef VELTRA_HAS_X87
inline Powers<x87::Extended> powers(FiniteSingle<x87::Extended> first,
                                    FiniteSingle<x87::Extended> second,
                                    FiniteSingle<x87::Extended> exponent) {
  const x87::PowerPair both = x87::powersOfSingles(first.single, second.single, exponent.single);
  return {both.first, both.second};
}
#endif

}  // namespace veltra::numeric
