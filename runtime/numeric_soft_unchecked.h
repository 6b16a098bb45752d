// The software engine's operations without the result check (numeric_finite.h): for now
// the checked ones, which give the same results wherever the unchecked ones may be used.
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

}  // namespace veltra::numeric::soft
