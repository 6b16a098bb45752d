// The whole program headless and unpaced: frames per second in steady state, all drawing in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Times every batch of BatchFrames frames and keeps the fastest: on a shared machine, where
// other work takes the core now and then, the best batch is the steady state of the frame.
struct BatchTimingDisplay final : host::Display {
  static constexpr std::uint64_t BatchFrames = 16;
  std::uint64_t frames = 0, limit = 0;
  std::chrono::steady_clock::time_point batchStart{};
  double bestSeconds = 1e9;
  bool openGraphics() override { return true; }
  void present(const Screen&, Moment m) override {
    if (m != Moment::Frame) return;
    ++frames;
    if (frames % BatchFrames == 1) {
      const auto now = std::chrono::steady_clock::now();
      if (frames > BatchFrames)
        bestSeconds =
            std::min(bestSeconds, std::chrono::duration<double>(now - batchStart).count());
      batchStart = now;
    }
    if (frames >= limit) endProgram();
  }
  void closeGraphics(const Screen&) override {}
};

void bestBatchFrames(benchmark::State& state, std::vector<const char*> environment) {
  bench::QuietHost quiet;
  double best = 1e9;
  for (auto _ : state) {
    BatchTimingDisplay display;
    display.limit = static_cast<std::uint64_t>(state.range(0));
    quiet.run(display, environment, [](Runtime& rt, ProgramState& p) { runProgram(rt, p); });
    best = std::min(best, display.bestSeconds);
  }
  state.counters["best_frames/s"] = static_cast<double>(BatchTimingDisplay::BatchFrames) / best;
}

void BM_ProgramBestBatchHardware(benchmark::State& state) {
  bestBatchFrames(state, {});
}
void BM_ProgramBestBatchSoftware(benchmark::State& state) {
  bestBatchFrames(state, {"NO87="});
}

BENCHMARK(BM_ProgramFramesHardware)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramFramesSoftware)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramBestBatchHardware)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramBestBatchSoftware)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltra
