// Line drawing on the animation's kind of segments: short chords of a ring around (290, 200)
// at radii 27 to 500, many of the outer ones clipped. Each segment is drawn in its colour and
// erased in colour 0, as the animation does, so a frame's 180 lines are one batch here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "host/picture/screen_damage.h"
#include "runtime/graphics.h"

namespace veltra {
namespace {

struct Segment {
  Single x0, y0, x1, y1;
  std::int16_t colour;
};

constexpr int SegmentsPerFrame = 90;

std::vector<Segment> ringSegments(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> radius(27.0f, 500.0f), wobble(-50.0f, 50.0f);
  const float step = 2.0f * 3.14159265f / SegmentsPerFrame;
  std::vector<Segment> segments;
  for (int i = 0; i < SegmentsPerFrame; ++i) {
    const float r0 = radius(random), r1 = std::fmax(27.0f, r0 + wobble(random));
    const float a0 = step * static_cast<float>(i), a1 = a0 + step;
    const std::int16_t colour = i < 30 ? 1 : i < 60 ? 4 : 9;
    segments.push_back({std::round(290 + r0 * std::cos(a0)), std::round(200 + r0 * std::sin(a0)),
                        std::round(290 + r1 * std::cos(a1)), std::round(200 + r1 * std::sin(a1)),
                        colour});
  }
  return segments;
}

// The animation's own kind of ring: element i at angle i / 5 and a radius of its own between 30
// and 300 (each shrinks independently and is set back at random), each segment joining an
// element to the one before. The radii of neighbours differ by about 70 on average, so the
// segments are long (about 70 pixels) and of every slope.
std::vector<Segment> spiralSegments(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> radius(30.0f, 300.0f);
  std::vector<Segment> segments;
  float previousX = 290, previousY = 200;
  for (int i = 1; i <= SegmentsPerFrame; ++i) {
    const float r = radius(random), angle = static_cast<float>(i) / 5.0f;
    const float x = std::round(290 + r * std::cos(angle)),
                y = std::round(200 + r * std::sin(angle));
    const std::int16_t colour = i < 45 ? 1 : i < 80 ? 4 : 9;
    segments.push_back({x, y, previousX, previousY, colour});
    previousX = x;
    previousY = y;
  }
  return segments;
}

GraphicsState& graphicsScreen() {
  static auto g = [] {
    auto state = std::make_unique<GraphicsState>();
    state->screenMode = GraphicsMode12;
    state->clipRect = ClipRect{0, ScreenWidth - 1, 0, ScreenHeight - 1};
    return state;
  }();
  return *g;
}

// Pixels one draw of every segment lights, each counted alone: the segment is drawn on the
// cleared screen, the rows of its bounding box counted, and the segment erased again.
double pixelsPerBatch(GraphicsState& g, const std::vector<Segment>& segments) {
  std::memset(g.screen.pixels, 0, sizeof g.screen.pixels);
  double pixels = 0;
  for (const Segment& s : segments) {
    drawLine(g, s.x0, s.y0, s.x1, s.y1, 15);
    const int top = std::max(0, static_cast<int>(std::floor(std::fmin(s.y0, s.y1))) - 1);
    const int bottom =
        std::min(ScreenHeight - 1, static_cast<int>(std::ceil(std::fmax(s.y0, s.y1))) + 1);
    for (int y = top; y <= bottom; ++y)
      for (const std::uint8_t p : g.screen.pixels[y]) pixels += p != 0;
    drawLine(g, s.x0, s.y0, s.x1, s.y1, 0);
  }
  return 2 * pixels;  // drawn and erased
}

// Each segment of erased erased (colour 0), then the same element's segment of drawn drawn, as
// the animation does from one frame to the next.
void eraseThenDraw(GraphicsState& g, const std::vector<Segment>& erased,
                   const std::vector<Segment>& drawn) {
  for (std::size_t i = 0; i < erased.size(); ++i) {
    const Segment& old = erased[i];
    const Segment& next = drawn[i];
    drawLine(g, old.x0, old.y0, old.x1, old.y1, 0);
    drawLine(g, next.x0, next.y0, next.x1, next.y1, next.colour);
  }
  benchmark::ClobberMemory();
}

void countPerLineAndPixel(benchmark::State& state, double pixelsPerIteration) {
  const auto perItem = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["per_line"] = benchmark::Counter(2.0 * SegmentsPerFrame, perItem);
  state.counters["per_pixel"] = benchmark::Counter(pixelsPerIteration, perItem);
  state.counters["pixels_per_batch"] = pixelsPerIteration;
}

void BM_DrawLineRingSegments(benchmark::State& state) {
  GraphicsState& g = graphicsScreen();
  const std::vector<Segment> segments = ringSegments(2024);
  const double pixels = pixelsPerBatch(g, segments);
  for (auto _ : state) eraseThenDraw(g, segments, segments);
  countPerLineAndPixel(state, pixels);
}

// The segments of the spiral's first frames, and the pixels of a frame on average.
constexpr std::uint32_t Frames = 128;
struct SpiralFrames {
  std::vector<std::vector<Segment>> segments;
  double pixelsPerFrame = 0;
};
SpiralFrames spiralFrames() {
  SpiralFrames frames;
  for (std::uint32_t f = 0; f < Frames; ++f) {
    frames.segments.push_back(spiralSegments(f));
    frames.pixelsPerFrame += pixelsPerBatch(graphicsScreen(), frames.segments.back()) / Frames;
  }
  return frames;
}

// A new set of segments for each of many frames, as in the animation, so that no predictor can
// learn where the minor steps of a line fall. Each segment is erased and drawn again at once,
// so the draw finds the erase's cache lines.
void BM_DrawLineSpiralSegments(benchmark::State& state) {
  const SpiralFrames frames = spiralFrames();
  GraphicsState& g = graphicsScreen();
  std::uint32_t f = 0;
  for (auto _ : state) {
    eraseThenDraw(g, frames.segments[f], frames.segments[f]);
    f = (f + 1) % Frames;
  }
  countPerLineAndPixel(state, frames.pixelsPerFrame);
}
// As the animation draws: each segment of the frame before erased, then the same element's
// segment of this frame drawn. The erased pixels were stored a frame's drawing ago, long out of
// the first-level cache, so that their stores wait for the lines to come back: in the program
// that, more than the stepping, is the cost of a line.
void BM_DrawLineSpiralFrames(benchmark::State& state) {
  const SpiralFrames frames = spiralFrames();
  GraphicsState& g = graphicsScreen();
  std::uint32_t f = 0;
  for (auto _ : state) {
    eraseThenDraw(g, frames.segments[(f + Frames - 1) % Frames], frames.segments[f]);
    f = (f + 1) % Frames;
  }
  countPerLineAndPixel(state, frames.pixelsPerFrame);
}
// The same, with the screensaver display's record of where the screen was written following
// the lines (and cleared each frame, as that display does once it has sent the tiles): what the
// observer costs when one is installed. Without one (above) a line only tests a null pointer.
void BM_DrawLineSpiralFramesFollowed(benchmark::State& state) {
  const SpiralFrames frames = spiralFrames();
  GraphicsState& g = graphicsScreen();
  host::ScreenDamage damage;
  g.writeObserver = &damage;
  std::uint32_t f = 0;
  for (auto _ : state) {
    eraseThenDraw(g, frames.segments[(f + Frames - 1) % Frames], frames.segments[f]);
    clearDamage(damage);
    f = (f + 1) % Frames;
  }
  g.writeObserver = nullptr;
  countPerLineAndPixel(state, frames.pixelsPerFrame);
}
BENCHMARK(BM_DrawLineRingSegments);
BENCHMARK(BM_DrawLineSpiralSegments);
BENCHMARK(BM_DrawLineSpiralFrames);
BENCHMARK(BM_DrawLineSpiralFramesFollowed);

}  // namespace
}  // namespace veltra
