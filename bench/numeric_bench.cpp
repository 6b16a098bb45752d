// Cost of one operation of the hardware numeric engine on the arguments the animation gives it:
// angles i / 5 + phase, squares of point coordinates, distances, coordinate sums, colours.
// Each benchmark iteration is one operation on the next of 90 prepared arguments; the
// operations of neighbouring iterations are independent, as in the element step.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "runtime/numeric.h"

#ifdef VELTRA_HAS_X87

namespace veltra {
namespace {

using numeric::x87::Extended;

constexpr std::size_t Elements = 90;
constexpr Single Phase = 7.3215f;  // a phase midway through its run to 12.56

// The angle of each element as the step forms it, never stored.
std::array<Extended, Elements> angles() {
  std::array<Extended, Elements> a;
  for (std::size_t i = 0; i < Elements; ++i)
    a[i] = Extended(static_cast<Single>(i + 1)) / Extended(5.0f) + Extended(Phase);
  return a;
}

// Point coordinates, stored Singles between about -500 and 500 (half of them negative).
std::array<Extended, Elements> coordinates() {
  std::array<Extended, Elements> c;
  const std::array<Extended, Elements> a = angles();
  for (std::size_t i = 0; i < Elements; ++i) {
    const Single radius = 120.0f + 4.25f * static_cast<Single>(i);
    c[i] = Extended(numeric::x87::storeSingle(Extended(radius) * cosine(a[i])));
  }
  return c;
}

// Sums of two squares, the operand of the distance's square root.
std::array<Extended, Elements> sumsOfSquares() {
  std::array<Extended, Elements> s;
  const std::array<Extended, Elements> c = coordinates();
  const Extended two(2.0f);
  for (std::size_t i = 0; i < Elements; ++i)
    s[i] = power(c[i], two) + power(c[(i + 7) % Elements], two);
  return s;
}

template <class Operation>
void runOver(benchmark::State& state, const std::array<Extended, Elements>& args,
             Operation operation) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto result = operation(args[i]);
    benchmark::DoNotOptimize(result);
    if (++i == Elements) i = 0;
  }
}

void BM_Sine(benchmark::State& state) {
  runOver(state, angles(), [](Extended x) { return sine(x); });
}
void BM_Cosine(benchmark::State& state) {
  runOver(state, angles(), [](Extended x) { return cosine(x); });
}
// The element step's pair: the cosine of an angle, then the sine of the very same angle.
void BM_CosineThenSine(benchmark::State& state) {
  runOver(state, angles(), [](Extended x) {
    const Extended c = cosine(x);
    benchmark::DoNotOptimize(c);
    return sine(x);
  });
}
void BM_PowerSquare(benchmark::State& state) {
  const Extended two(2.0f);
  runOver(state, coordinates(), [two](Extended b) { return power(b, two); });
}
void BM_SquareRoot(benchmark::State& state) {
  runOver(state, sumsOfSquares(), [](Extended x) { return squareRoot(x); });
}
void BM_StoreSingle(benchmark::State& state) {
  const Extended centre(290.0f);
  runOver(state, coordinates(), [centre](Extended x) { return storeSingle(x + centre); });
}
void BM_RoundToInt16(benchmark::State& state) {
  std::array<Extended, Elements> colours;
  for (std::size_t i = 0; i < Elements; ++i)
    colours[i] = Extended(i < 44 ? 1.0f : (i < 79 ? 4.0f : 9.0f));
  runOver(state, colours, [](Extended x) { return roundToInt16(x); });
}
void BM_CompareValues(benchmark::State& state) {
  const Extended limit(30.0f);
  runOver(state, coordinates(), [limit](Extended x) { return compareValues(x, limit); });
}
// The coordinate conversion of the line drawing, from a stored Single.
void BM_RoundSingleToInt32(benchmark::State& state) {
  std::array<Single, Elements> values;
  const std::array<Extended, Elements> c = coordinates();
  for (std::size_t i = 0; i < Elements; ++i)
    values[i] = numeric::x87::storeSingle(c[i] + Extended(290.0f));
  std::size_t i = 0;
  for (auto _ : state) {
    auto result = numeric::roundToInt32(values[i]);
    benchmark::DoNotOptimize(result);
    if (++i == Elements) i = 0;
  }
}

BENCHMARK(BM_Sine);
BENCHMARK(BM_Cosine);
BENCHMARK(BM_CosineThenSine);
BENCHMARK(BM_PowerSquare);
BENCHMARK(BM_SquareRoot);
BENCHMARK(BM_StoreSingle);
BENCHMARK(BM_RoundToInt16);
BENCHMARK(BM_CompareValues);
BENCHMARK(BM_RoundSingleToInt32);

}  // namespace
}  // namespace veltra

#endif  // VELTRA_HAS_X87
