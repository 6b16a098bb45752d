// --record: a headless, unpaced run of 500 frames with and without the recording, start-up and
// the finished file included. The recording may slow the run by at most a factor of 2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "animation/program.h"
#include "bench_host.h"
#include "host/capture_display.h"
#include "host/gif_recorder.h"
#include "host/memory_display.h"
#include "runtime/runtime.h"

namespace veltra {
namespace {

constexpr std::uint64_t Frames = 500;

// range(0): 0 without the recording, 1 with it.
void BM_Run500Frames(benchmark::State& state) {
  const bool recording = state.range(0) != 0;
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
    if (recording) recorder = std::make_unique<host::GifRecorder>(path);
    display.recorder = recorder.get();
    display.onFrame = [](std::uint64_t n) {
      if (n == Frames) endProgram();
    };
    quiet.run(display, {}, [](Runtime& rt, ProgramState& p) { runProgram(rt, p); });
    if (display.failed) state.SkipWithError("the recording could not be written");
  }
  if (recording) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      bytes = static_cast<std::size_t>(std::ftell(f));
      std::fclose(f);
    }
    std::remove(path.c_str());
    state.counters["gif KiB"] = static_cast<double>(bytes) / 1024.0;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * Frames),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Run500Frames)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltra
