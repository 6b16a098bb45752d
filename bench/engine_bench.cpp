// The two numeric engines side by side: the whole animation's frames per second under each
// (runProgramWith<Engine>, headless, unpaced), and the cost of each operation on the arguments
// the element step gives it. The software engine should stay within 3 times the hardware's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <memory>

#include "animation/program.h"
#include "bench_host.h"
#include "runtime/runtime.h"

namespace veltra {
namespace {

// range(0) frames of the animation with the engine X, start-up included.
template <class X>
void BM_AnimationFrames(benchmark::State& state) {
  bench::QuietHost quiet;
  // Set once, so each iteration under either engine starts from the same time of day.
  quiet.clock.time = {9, 41, 27, 13};
  for (auto _ : state) {
    // The display must be new each time: its count would otherwise stand at the limit already, and
    // the next run would end on its first frame.
    bench::CountingDisplay display;
    display.limit = static_cast<std::uint64_t>(state.range(0));
    quiet.run(display, {}, [](Runtime& rt, ProgramState& p) { runProgramWith<X>(rt, p); });
  }
  // Counts frames, not runs: 3 iterations of 20000 give 60000 frames, which kIsRate divides by the
  // measured time.
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

// --- Operations on the element step's arguments ------------------------------------------

constexpr std::size_t Elements = 90;
constexpr Single Phase = 7.3215f;

// The constructor fills the arrays in order, as coordinates need the angles and sums need the
// coordinates. With this Phase the angles run from 7.5215 to 25.3215.
template <class X>
struct Arguments {
  std::array<X, Elements> angles;       // i / 5 + phase, never stored
  std::array<X, Elements> coordinates;  // stored point coordinates, about -500 to 500
  std::array<X, Elements> sums;         // sums of two squares, the distance's radicand
  Arguments() {
    for (std::size_t i = 0; i < Elements; ++i)
      angles[i] = X(static_cast<Single>(i + 1)) / X(Single{5}) + X(Phase);
    for (std::size_t i = 0; i < Elements; ++i) {
      // Radii grow from 120 to 498.25 at i = 89, which bounds the coordinates.
      const Single radius = 120.0f + 4.25f * static_cast<Single>(i);
      // The trip through storeSingle rounds each coordinate to a Single, so later operations start
      // from a stored value rather than a full-precision one.
      coordinates[i] = X(storeSingle(X(radius) * cosine(angles[i])));
    }
    // Pairs each coordinate with the one seven places on, wrapping at the end: i = 85 takes
    // elements 85 and 2.
    for (std::size_t i = 0; i < Elements; ++i)
      sums[i] = power(coordinates[i], X(Single{2})) +
                power(coordinates[(i + 7) % Elements], X(Single{2}));
  }
};

template <class X, class Operation>
void runOver(benchmark::State& state, Operation operation) {
  // Static, so the arguments are prepared once per benchmark and engine, outside the timed loop,
  // even when the library calls the function again.
  static const Arguments<X> args;
  std::size_t i = 0;
  for (auto _ : state) {
    auto result = operation(args, i);
    // Keeps the compiler from dropping an operation whose result is otherwise unused.
    benchmark::DoNotOptimize(result);
    // Wraps with a compare, which keeps an integer division out of the timed loop.
    if (++i == Elements) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <class X>
void BM_Add(benchmark::State& state) {
  // The constant is converted inside the operation, so that conversion belongs to what is timed.
  runOver<X>(state, [](const Arguments<X>& a, std::size_t i) {
    return a.coordinates[i] + X(Single{290});
  });
}
template <class X>
void BM_Multiply(benchmark::State& state) {
  runOver<X>(state,
             [](const Arguments<X>& a, std::size_t i) { return a.coordinates[i] * a.angles[i]; });
}
template <class X>
void BM_Divide(benchmark::State& state) {
  // The divisors are all above 7, so division by zero does not arise.
  runOver<X>(state,
             [](const Arguments<X>& a, std::size_t i) { return a.coordinates[i] / a.angles[i]; });
}
template <class X>
void BM_SquareRoot(benchmark::State& state) {
  // Each radicand is a sum of squares, so the root never sees a negative argument.
  runOver<X>(state, [](const Arguments<X>& a, std::size_t i) { return squareRoot(a.sums[i]); });
}
template <class X>
void BM_StoreSingle(benchmark::State& state) {
  // The product is formed here to give storeSingle an unrounded value, so the figure includes a
  // multiplication; compare it with BM_Multiply.
  runOver<X>(state, [](const Arguments<X>& a, std::size_t i) {
    return storeSingle(a.coordinates[i] * a.angles[i]);
  });
}
template <class X>
void BM_Sine(benchmark::State& state) {
  runOver<X>(state, [](const Arguments<X>& a, std::size_t i) { return sine(a.angles[i]); });
}
template <class X>
void BM_Cosine(benchmark::State& state) {
  runOver<X>(state, [](const Arguments<X>& a, std::size_t i) { return cosine(a.angles[i]); });
}
template <class X>
void BM_Square(benchmark::State& state) {
  runOver<X>(state, [](const Arguments<X>& a, std::size_t i) {
    return power(a.coordinates[i], X(Single{2}));
  });
}

using Soft = numeric::soft::Extended;
#ifdef VELTRA_HAS_X87
using Hard = numeric::x87::Extended;
// The last registration has no semicolon because the line using the macro supplies it.
#define VELTRA_BOTH_ENGINES(name) \
  BENCHMARK_TEMPLATE(name, Hard); \
  BENCHMARK_TEMPLATE(name, Soft)
#else
#define VELTRA_BOTH_ENGINES(name) BENCHMARK_TEMPLATE(name, Soft)
#endif

#ifdef VELTRA_HAS_X87
// Guarded because Hard is declared only with VELTRA_HAS_X87; the argument 20000 arrives as
// range(0), the frames per iteration.
BENCHMARK_TEMPLATE(BM_AnimationFrames, Hard)->Arg(20000)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_TEMPLATE(BM_AnimationFrames, Soft)->Arg(20000)->Unit(benchmark::kMillisecond);
VELTRA_BOTH_ENGINES(BM_Add);
VELTRA_BOTH_ENGINES(BM_Multiply);
VELTRA_BOTH_ENGINES(BM_Divide);
VELTRA_BOTH_ENGINES(BM_SquareRoot);
VELTRA_BOTH_ENGINES(BM_StoreSingle);
VELTRA_BOTH_ENGINES(BM_Sine);
VELTRA_BOTH_ENGINES(BM_Cosine);
VELTRA_BOTH_ENGINES(BM_Square);

}  // namespace
}  // namespace veltra
