// Placeholder hardware engine (to be replaced by the x87 instruction sequences).
#include <cmath>
#include <cstring>

#include "runtime/numeric.h"

namespace veltra::numeric::x87 {

Extended Extended::fromBits(std::uint16_t signExponent, std::uint64_t significand) {
  Extended e;
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  std::memcpy(&e.value, bytes, 10);
  return e;
}
std::uint16_t Extended::signExponent() const {
  std::uint16_t v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return v;
}
std::uint64_t Extended::significand() const {
  std::uint64_t v;
  std::memcpy(&v, &value, 8);
  return v;
}

Single storeSingle(Extended x) {
  const float f = static_cast<float>(x.value);
  if (std::isinf(f) || std::isnan(f)) raiseError(Overflow);
  return f;
}
std::int16_t roundToInt16(Extended x) {
  const long double r = std::nearbyintl(x.value);
  if (!(r >= -32768.0L && r <= 32767.0L)) raiseError(Overflow);
  return static_cast<std::int16_t>(r);
}
std::int32_t roundToInt32(Extended x) {
  const long double r = std::nearbyintl(x.value);
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) raiseError(Overflow);
  return static_cast<std::int32_t>(r);
}
Comparison compareValues(Extended l, Extended r) {
  if (std::isnan(l.value) || std::isnan(r.value)) raiseError(Overflow);
  return l.value < r.value ? Comparison::Less
                           : (l.value > r.value ? Comparison::Greater : Comparison::Equal);
}
Extended sine(Extended x) { return Extended::fromLongDouble(std::sin(x.value)); }
Extended cosine(Extended x) { return Extended::fromLongDouble(std::cos(x.value)); }
Extended power(Extended b, Extended e) { return Extended::fromLongDouble(std::pow(b.value, e.value)); }
Extended squareRoot(Extended x) {
  if (x.value < 0) raiseError(IllegalFunctionCall);
  return Extended::fromLongDouble(std::sqrt(x.value));
}

}  // namespace veltra::numeric::x87
