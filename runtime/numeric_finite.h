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

}  // namespace veltra::numeric
