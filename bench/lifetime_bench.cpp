// The line check runs before every program line, 1,713 times a frame: with nothing pending it
// must cost next to nothing.
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/runtime.h"

namespace {

void lineCheckNothingPending(benchmark::State& state) {
  auto rt = std::make_unique<veltra::Runtime>();
  rt->keyboard.eventPending.store(0);  // the first check has installed the hook
  std::uint8_t line = 0;
  for (auto _ : state) {
    veltra::lineCheck(*rt, line);
    line = static_cast<std::uint8_t>(line % 30 + 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(lineCheckNothingPending);

// A frame's worth of line checks.
void lineChecksOfOneFrame(benchmark::State& state) {
  auto rt = std::make_unique<veltra::Runtime>();
  rt->keyboard.eventPending.store(0);
  for (auto _ : state) {
    for (int i = 0; i < 1713; ++i) {
      veltra::lineCheck(*rt, static_cast<std::uint8_t>(i % 30 + 1));
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(lineChecksOfOneFrame);

}  // namespace
