// The screensaver display's work for a frame on the client's side: the animation's own frames
// (200 in a row, from the usual fixed clock) compared with the ones before and turned into the
// rectangles of a 1920x1080 window (the picture scaled by 2) and of an 800x600 one (by 1). At
// 60 frames a second, 1% of one core is 167 us a frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "animation/program.h"
#include "bench_host.h"
#include "host/picture/picture_fit.h"
#include "host/picture/screen_runs.h"
#include "runtime/runtime.h"

namespace veltra {
namespace {

constexpr std::uint64_t Frames = 200;

// The screens of the first frames.
struct FrameTape final : host::Display {
  std::vector<Screen> screens;
  bool openGraphics() override { return true; }
  void present(const Screen& screen, Moment m) override {
    if (m != Moment::Frame) return;
    screens.push_back(screen);
    if (screens.size() >= Frames) endProgram();
  }
  void closeGraphics(const Screen&) override {}
};

const std::vector<Screen>& animationFrames() {
  static const std::vector<Screen> screens = [] {
    bench::QuietHost quiet;
    FrameTape tape;
    tape.screens.reserve(Frames);
    quiet.run(tape, {}, [](Runtime& rt, ProgramState& p) { runProgram(rt, p); });
    return std::move(tape.screens);
  }();
  return screens;
}

// range(0), range(1): the window's size.
void BM_ScreenRunsPerFrame(benchmark::State& state) {
  const std::vector<Screen>& frames = animationFrames();
  host::ScreenRuns runs;
  runs.setLayout(
      host::fitPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  auto shown = std::make_unique<Screen>();
  std::size_t next = 0, rectangles = 0, counted = 0;
  for (auto _ : state) {
    runs.collect(frames[next], *shown, false);
    for (int c = 0; c < host::ScreenRuns::Colours; ++c) rectangles += runs.runs(c).size();
    ++counted;
    next = (next + 1) % frames.size();
    benchmark::DoNotOptimize(shown->pixels[0][0]);
  }
  state.counters["rectangles/frame"] =
      static_cast<double>(rectangles) / static_cast<double>(counted);
}
BENCHMARK(BM_ScreenRunsPerFrame)
    ->Args({1920, 1080})
    ->Args({800, 600})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltra
