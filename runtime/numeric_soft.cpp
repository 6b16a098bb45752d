// Placeholder software engine (to be replaced by the integer implementation).
#include "runtime/numeric.h"

namespace veltra::numeric::soft {

Extended::Extended(Single) { raiseError(IllegalFunctionCall); }
Extended Extended::fromInteger(std::int32_t) { raiseError(IllegalFunctionCall); }
Extended operator+(Extended, Extended) { raiseError(IllegalFunctionCall); }
Extended operator-(Extended, Extended) { raiseError(IllegalFunctionCall); }
Extended operator*(Extended, Extended) { raiseError(IllegalFunctionCall); }
Extended operator/(Extended, Extended) { raiseError(IllegalFunctionCall); }
Single storeSingle(Extended) { raiseError(IllegalFunctionCall); }
std::int16_t roundToInt16(Extended) { raiseError(IllegalFunctionCall); }
std::int32_t roundToInt32(Extended) { raiseError(IllegalFunctionCall); }
Comparison compareValues(Extended, Extended) { raiseError(IllegalFunctionCall); }
Extended sine(Extended) { raiseError(IllegalFunctionCall); }
Extended cosine(Extended) { raiseError(IllegalFunctionCall); }
Extended power(Extended, Extended) { raiseError(IllegalFunctionCall); }
Extended squareRoot(Extended) { raiseError(IllegalFunctionCall); }

}  // namespace veltra::numeric::soft
