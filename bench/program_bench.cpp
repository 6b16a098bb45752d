// The whole program headless and unpaced: frames per second in steady state, all drawing in.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_host.h"

namespace veltra {
namespace {

// range(0) frames of the program with the given environment, start-up included.
void runFrames(benchmark::State& state, std::vector<const char*> environment) {
  bench::QuietHost quiet;
  for (auto _ : state) {
    bench::CountingDisplay display;
    display.limit = static_cast<std::uint64_t>(state.range(0));
    quiet.run(display, environment, [](Runtime& rt, ProgramState& p) { runProgram(rt, p); });
  }
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

void BM_ProgramFramesHardware(benchmark::State& state) {
  runFrames(state, {});
}
void BM_ProgramFramesSoftware(benchmark::State& state) {
  runFrames(state, {"NO87="});
}

BENCHMARK(BM_ProgramFramesHardware)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramFramesSoftware)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltra
