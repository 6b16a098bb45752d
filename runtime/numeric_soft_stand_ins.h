// Stand-ins of the software engine for the hardware engine's operations without a result check
// (numeric_finite.h) and its sine and cosine worked out ahead: for now the checked operations,
// which give the same results wherever the unchecked ones may be used, and no work ahead
// (worksSineAndCosineAhead stays false for this engine).
#pragma once

#include "runtime/numeric_soft.h"

namespace veltra::numeric::soft {

inline Extended addWithoutCheck(Extended a, Extended b) {
  return a + b;
}
inline Extended subtractWithoutCheck(Extended a, Extended b) {
  return a - b;
}
inline Extended multiplyWithoutCheck(Extended a, Extended b) {
  return a * b;
}
inline void anticipateSineAndCosine(Extended) {}

}  // namespace veltra::numeric::soft
