// The whole program headless and unpaced: frames per second in steady state, all drawing in.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/program.h"
#include "runtime/runtime.h"

namespace veltra {
namespace {

struct NullConsole final : host::Console {
  void writeOutput(const std::uint8_t*, std::size_t) override {}
  int readInputByte() override { return -1; }
  bool inputIsConsole() const override { return true; }
  bool outputIsConsole() const override { return true; }
};
struct NoKeys final : host::KeySource {
  bool takeKey(host::KeyRecord&) override { return false; }
  host::KeyRecord waitForKey() override { endProgram(); }
  void discardAll() override {}
};
struct NoonClock final : host::Clock {
  host::TimeOfDay timeOfDay() override { return {12, 0, 0, 50}; }
};
struct NoPrinter final : host::Printer {
  std::uint16_t write(const std::uint8_t*, std::size_t) override { return 0; }
};
// Ends the run after a given number of frames.
struct CountingDisplay final : host::Display {
  std::uint64_t frames = 0, limit = 0;
  bool openGraphics() override { return true; }
  void present(const Screen&, Moment m) override {
    if (m == Moment::Frame && ++frames >= limit) endProgram();
  }
  void closeGraphics(const Screen&) override {}
};

// Runs `frames` frames of the program with the given environment; the first 500 frames (the
// start-up and the first turns) are run before timing starts.
void runFrames(benchmark::State& state, std::vector<const char*> environment) {
  NullConsole console;
  NoKeys keys;
  NoonClock clock;
  NoPrinter printer;
  for (auto _ : state) {
    state.PauseTiming();
    CountingDisplay display;
    display.limit = static_cast<std::uint64_t>(state.range(0));
    auto rt = std::make_unique<Runtime>();
    rt->host = host::Host{&display, &keys, &console, &clock, &printer};
    auto program = std::make_unique<ProgramState>();
    state.ResumeTiming();
    runToEnd(*rt, environment, [&](Runtime& r) { runProgram(r, *program); });
  }
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

void BM_ProgramFramesHardware(benchmark::State& state) { runFrames(state, {}); }
void BM_ProgramFramesSoftware(benchmark::State& state) { runFrames(state, {"NO87="}); }

BENCHMARK(BM_ProgramFramesHardware)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramFramesSoftware)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltra
