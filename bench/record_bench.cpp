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
#include "host/capture_display.h"
#include "host/gif_encoder.h"
#include "host/gif_frame_difference.h"
#include "host/gif_recorder.h"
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
    display.recorder = &k;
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

// Compressing one frame against the one before, over range(0) of the animation's frames: 2
// keeps them in the cache, Kept does not.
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
#include <emmintrin.h>
namespace veltra { namespace {
struct OldPacked { std::uint8_t rows[480][320]; };
void oldCopy(OldPacked& to, const Screen& from) {
  const auto* source = reinterpret_cast<const __m128i*>(from.pixels);
  auto* target = reinterpret_cast<__m128i*>(to.rows);
  const __m128i left = _mm_set1_epi16(0x000F), right = _mm_set1_epi16(0x0F00);
  const auto pairs = [&](__m128i v) {
    return _mm_or_si128(_mm_and_si128(v, left), _mm_srli_epi16(_mm_and_si128(v, right), 4));
  };
  for (std::size_t i = 0; i < sizeof from.pixels / sizeof(__m128i); i += 2) {
    const __m128i low = pairs(_mm_loadu_si128(source + i));
    const __m128i high = pairs(_mm_loadu_si128(source + i + 1));
    _mm_stream_si128(target + i / 2, _mm_packus_epi16(low, high));
  }
  _mm_sfence();
}
void BM_OldHandOff(benchmark::State& state) {
  const Screen& screen = *animationScreens()[Kept / 2];
  std::vector<std::unique_ptr<OldPacked>> slots(8);
  for (auto& slot : slots) slot = std::make_unique<OldPacked>();
  std::size_t n = 0;
  for (auto _ : state) oldCopy(*slots[n++ % slots.size()], screen);
}
BENCHMARK(BM_OldHandOff)->Unit(benchmark::kMicrosecond);
}}
#include <bit>
namespace veltra { namespace {
struct Sparse { std::uint32_t count; std::uint32_t at[19201]; std::uint64_t word[19201]; };
template <bool Delayed>
void sparseCopy(Sparse& to, const Screen& from) {
  std::uint32_t n = 0;
  const std::uint8_t* pixels = &from.pixels[0][0];
  alignas(16) std::uint64_t blocks[2][64];
  std::uint64_t waiting = 0;
  const __m128i left = _mm_set1_epi16(0x000F), right = _mm_set1_epi16(0x0F00);
  const auto pairs = [&](const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_or_si128(_mm_and_si128(v, left), _mm_srli_epi16(_mm_and_si128(v, right), 4));
  };
  const __m128i zero = _mm_setzero_si128();
  for (int base = 0; base < 19200 + (Delayed ? 64 : 0); base += 64) {
    std::uint64_t* block = blocks[(base / 64) & 1];
    std::uint64_t listed = 0;
    if (base < 19200)
    for (int i = 0; i < 64; i += 2, pixels += 32) {
      const __m128i both = _mm_packus_epi16(pairs(pixels), pairs(pixels + 16));
      _mm_store_si128(reinterpret_cast<__m128i*>(block + i), both);
      const __m128i halves = _mm_cmpeq_epi32(both, zero);
      const __m128i words = _mm_and_si128(halves, _mm_shuffle_epi32(halves, 0xB1));
      const auto black = static_cast<unsigned>(_mm_movemask_pd(_mm_castsi128_pd(words)));
      listed |= std::uint64_t{black ^ 3u} << i;
    }
    const std::uint64_t* src = Delayed ? blocks[((base / 64) & 1) ^ 1] : block;
    const int b0 = Delayed ? base - 64 : base;
    std::uint64_t todo = Delayed ? waiting : listed;
    for (; todo != 0; todo &= todo - 1) {
      const int i = std::countr_zero(todo);
      _mm_stream_si64(reinterpret_cast<long long*>(&to.word[n]), (long long)src[i]);
      _mm_stream_si32(reinterpret_cast<int*>(&to.at[n]), b0 + i);
      ++n;
    }
    waiting = listed;
  }
  _mm_sfence();
  to.count = n;
}
template <bool D>
void BM_SparseHandOff(benchmark::State& state) {
  const Screen& screen = *animationScreens()[Kept / 2];
  std::vector<std::unique_ptr<Sparse>> slots(8);
  for (auto& slot : slots) slot = std::make_unique<Sparse>();
  std::size_t n = 0;
  for (auto _ : state) sparseCopy<D>(*slots[n++ % slots.size()], screen);
}
BENCHMARK(BM_SparseHandOff<false>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SparseHandOff<true>)->Unit(benchmark::kMicrosecond);
}}
