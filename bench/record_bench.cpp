// --record: a headless, unpaced run of 500 frames with and without the recording, start-up and
// the finished file included, on all the processors this process may use and on two (as
// `taskset -c 0,1` would give it; the recording's worker threads follow). The recording should
// cost at most 1.3 times the plain run on all processors and 2 times on two.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/program.h"
#include "bench_host.h"
#include "host/capture/capture_display.h"
#include "host/capture/gif_encoder.h"
#include "host/capture/gif_frame_difference.h"
#include "host/capture/gif_recorder.h"
#include "host/memory_display.h"
#include "runtime/runtime.h"

namespace veltra {
namespace {

constexpr std::uint64_t Frames = 500;

// Keeps this thread (and the threads it starts) on the first processors it may use.
class Pinned {
 public:
  explicit Pinned(int processors) {
    sched_getaffinity(0, sizeof before_, &before_);
    if (processors == 0) return;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    sched_setaffinity(0, sizeof some, &some);
  }
  ~Pinned() { sched_setaffinity(0, sizeof before_, &before_); }

 private:
  cpu_set_t before_;
};

// range(0): 0 without the recording, 1 with it; range(1): the processors, 0 for all.
void BM_Run500Frames(benchmark::State& state) {
  const bool recording = state.range(0) != 0;
  const Pinned pinned(static_cast<int>(state.range(1)));
  const std::string path = "/tmp/veltra_record_bench_" + std::to_string(getpid()) + ".gif";
  bench::QuietHost quiet;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new file each time: replacing an existing one makes the file system write it out.
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
    host::MemoryDisplay memory;
    host::CaptureDisplay display(memory);
    std::unique_ptr<host::GifRecorder> recorder;
    if (recording) {
      recorder = std::make_unique<host::GifRecorder>(path);
      display.recordInto(*recorder, path);
    }
    display.onFrame = [](std::uint64_t n) {
      if (n == Frames) endProgram();
    };
    quiet.run(display, {}, [](Runtime& rt, ProgramState& p) { runProgram(rt, p); });
    if (display.failed()) state.SkipWithError("the recording could not be written");
  }
  if (recording) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      bytes = static_cast<std::size_t>(std::ftell(f));
      std::fclose(f);
    }
    std::remove(path.c_str());
    state.counters["bytes/frame"] = static_cast<double>(bytes) / (Frames + 1);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * Frames),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Run500Frames)
    ->ArgNames({"recording", "processors"})
    ->ArgsProduct({{0, 1}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The animation's own screens, frames 1 to Kept, kept whole.
constexpr std::size_t Kept = 120;
struct KeepScreens final : host::FrameRecorder {
  std::vector<std::unique_ptr<Screen>> screens;
  bool addFrame(const Screen& screen) override {
    if (screens.size() < Kept) screens.push_back(std::make_unique<Screen>(screen));
    return true;
  }
  bool finish(const Screen&) override { return true; }
  std::string error() const override { return {}; }
};
const std::vector<std::unique_ptr<Screen>>& animationScreens() {
  static const KeepScreens kept = [] {
    KeepScreens k;
    bench::QuietHost quiet;
    host::MemoryDisplay memory;
    host::CaptureDisplay display(memory);
    display.recordInto(k, "kept screens");
    display.onFrame = [](std::uint64_t n) {
      if (n == Kept) endProgram();
    };
    quiet.run(display, {}, [](Runtime& rt, ProgramState& p) { runProgram(rt, p); });
    return k;
  }();
  return kept.screens;
}

// What the program's thread does with each frame: the copy that it hands to the encoder, of
// a screen that it has just drawn (in its cache) into the recorder's slots in turn.
void BM_HandOff(benchmark::State& state) {
  const Screen& screen = *animationScreens()[Kept / 2];
  std::vector<std::unique_ptr<host::PackedScreen>> slots(8);
  for (auto& slot : slots) slot = std::make_unique<host::PackedScreen>();
  std::size_t n = 0;
  for (auto _ : state) host::copyPacked(*slots[n++ % slots.size()], screen);
}
BENCHMARK(BM_HandOff)->Unit(benchmark::kMicrosecond);

// Compressing one frame against the one before, over range(0) of the animation's frames. With
// 2 it is the same frame every time, and the processor learns its branches (found in the
// dictionary or not, how far a stretch of black goes): about 2.4 times faster than the frames
// one after another (Kept), which is what a recording does. The cache is little of the
// difference: the frames of Kept copied into the same two screens first cost nearly as much.
void BM_EncodeFrame(benchmark::State& state) {
  const auto& all = animationScreens();
  std::vector<const Screen*> screens;
  for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i)
    screens.push_back(all[60 + i].get());
  std::vector<std::unique_ptr<host::PackedScreen>> packed;
  for (const Screen* s : screens) {
    packed.push_back(std::make_unique<host::PackedScreen>());
    host::copyPacked(*packed.back(), *s);
  }
  host::GifEncoder encoder;
  host::EncodedFrame out;
  std::size_t n = 1, bytes = 0, frames = 0;
  for (auto _ : state) {
    encoder.encode(*packed[n], packed[n - 1].get(), out);
    bytes += out.size;
    ++frames;
    n = n + 1 == packed.size() ? 1 : n + 1;
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_EncodeFrame)->Arg(2)->Arg(Kept - 60)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltra
