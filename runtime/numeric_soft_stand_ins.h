// The stand-in of the software engine for the hardware engine's sine and cosine worked out
// ahead: no work ahead (worksSineAndCosineAhead stays false for this engine). Its tangent pair
// is kept for the latest magnitude already, so the second function of an angle costs one
// quotient; working the pair out earlier would only move the same work, which runs in order.
#pragma once

#include "runtime/numeric_soft.h"

namespace veltra::numeric::soft {

inline void anticipateSineAndCosine(Extended) {}

}  // namespace veltra::numeric::soft
