// The program over long runs: what the ring leaves on the screen, the radii, the phase cycle.
#include "animation/program.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/fakes.h"

namespace veltra {
namespace {

#ifdef VELTRA_HAS_X87
using TestExtended = numeric::x87::Extended;
#else
using TestExtended = numeric::soft::Extended;
#endif

using Points = std::array<Single, ElementSlots>;

// The colour each element's segment is drawn in: elements 45 and 80 keep the colour of the
// element before them.
std::int16_t bandColour(int element) {
  return element <= 45 ? 1 : element <= 80 ? 4 : 9;
}

// A fresh graphics screen on which segments can be redrawn.
struct Canvas {
  GraphicsState g;
  Canvas() {
    g.screenMode = GraphicsMode12;
    g.clipRect = ClipRect{0, ScreenWidth - 1, 0, ScreenHeight - 1};
  }
  void segment(Single ax, Single ay, Single bx, Single by, std::int16_t colour) {
    drawLine(g, ax + CentreX, ay + CentreY, bx + CentreX, by + CentreY, colour);
  }
  // The 90 segments of a frame: P(i) to P(i-1), element 1 to the previous frame's P(90).
  void ring(const Points& x, const Points& y, Single linkX, Single linkY) {
    for (int i = 1; i <= 90; ++i) {
      const Single bx = i == 1 ? linkX : x[i - 1];
      const Single by = i == 1 ? linkY : y[i - 1];
      segment(x[i], y[i], bx, by, bandColour(i));
    }
  }
};

void dumpScreen(const Screen& s, const char* path) {
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fwrite(s.pixels, 1, sizeof s.pixels, f);
    std::fclose(f);
  }
}

TEST(Program, StartingRadiiComeFromTheClockSeededGenerator) {
  testing::ProgramHarness h({12, 0, 0, 50});
  const Single starts[] = {459.960205f, 303.25769f, 466.810089f, 383.31839f, 349.796936f};
  h.runFrames(1, [&](const Screen&, std::uint64_t) {
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(h.program->spiral.radius[i], starts[i - 1] - ShrinkStep) << "element " << i;
  });
  EXPECT_EQ(h.display.frames, 1u);
}

// Frame 1: every erase is the zero-length line at the centre; element 1 runs to the centre;
// the later erases set the centre pixel back to 0.
TEST(Program, FirstFrameIsTheChainWithTheCentreErased) {
  testing::ProgramHarness h({12, 0, 0, 50});
  h.runFrames(1, [&](const Screen& screen, std::uint64_t) {
    Canvas expected;
    expected.ring(h.program->spiral.shownX, h.program->spiral.shownY, 0, 0);
    expected.g.screen.pixels[200][290] = 0;
    const bool same =
        std::memcmp(expected.g.screen.pixels, screen.pixels, sizeof screen.pixels) == 0;
    if (!same) dumpScreen(screen, "first_frame_actual.raw");
    EXPECT_TRUE(same) << "frame 1 differs; written to first_frame_actual.raw";
  });
}

// From frame 2 on, every band-coloured pixel belongs to the frame's own 90 segments, in the
// colour the last of them gave it; a segment pixel is missing only where an erase of this frame
// (a segment of the frame before) passed over it.
TEST(Program, EveryFrameShowsOnlyItsOwnRing) {
  for (const host::TimeOfDay clock : {host::TimeOfDay{12, 0, 0, 50}, host::TimeOfDay{0, 0, 0, 0},
                                      host::TimeOfDay{23, 59, 59, 99}}) {
    testing::ProgramHarness h(clock);
    Points prevX{}, prevY{};
    Single prevLinkX = 0, prevLinkY = 0;
    int failures = 0;
    h.runFrames(700, [&](const Screen& screen, std::uint64_t frame) {
      const SpiralState& s = h.program->spiral;
      if (frame >= 2 && failures == 0) {
        Canvas drawn;
        drawn.ring(s.shownX, s.shownY, prevX[90], prevY[90]);
        Canvas erased;
        erased.ring(prevX, prevY, prevLinkX, prevLinkY);
        for (int y = 0; y < ScreenHeight && failures == 0; ++y)
          for (int x = 0; x < ScreenWidth; ++x) {
            const std::uint8_t real = screen.pixels[y][x];
            const std::uint8_t ring = drawn.g.screen.pixels[y][x];
            const bool ok = real != 0 ? real == ring : ring == 0 || erased.g.screen.pixels[y][x];
            if (!ok) {
              ADD_FAILURE() << "frame " << frame << " pixel (" << x << ", " << y << ") is "
                            << int{real} << ", ring " << int{ring};
              dumpScreen(screen, "ring_frame_actual.raw");
              ++failures;
              break;
            }
          }
      }
      prevLinkX = prevX[90];
      prevLinkY = prevY[90];
      prevX = s.shownX;
      prevY = s.shownY;
    });
  }
}

TEST(Program, RadiiStayWithinTwentySevenAndFiveHundred) {
  for (const host::TimeOfDay clock : {host::TimeOfDay{12, 0, 0, 50}, host::TimeOfDay{7, 3, 9, 1},
                                      host::TimeOfDay{18, 31, 7, 13}}) {
    testing::ProgramHarness h(clock);
    Single lowest = 1000, highest = 0;
    Points before{};
    int respawns = 0;
    h.runFrames(6000, [&](const Screen&, std::uint64_t frame) {
      const Points& radius = h.program->spiral.radius;
      for (int i = 1; i <= 90; ++i) {
        lowest = std::min(lowest, radius[i]);
        highest = std::max(highest, radius[i]);
        if (frame > 1 && radius[i] > before[i]) {
          ++respawns;
          EXPECT_LT(before[i] - ShrinkStep, 30.0f) << "a respawn needs a distance below 30";
          EXPECT_GE(radius[i], 100.0f);
          EXPECT_LT(radius[i], 300.0f);
        }
      }
      before = radius;
    });
    EXPECT_GE(lowest, 27.0f);
    EXPECT_LE(highest, 500.0f);
    EXPECT_GT(respawns, 90);
  }
}

// The phase first passes 12.56 at the 41,851st element step, is set to 0 there, and then
// repeats exactly every 41,851 steps.
TEST(Program, PhaseResetsAtStep41851AndCycles) {
  testing::ProgramHarness h;
  Runtime& rt = *h.rt;
  ProgramState& p = *h.program;
  setGraphicsMode(rt, GraphicsMode12);
  for (int i = 1; i <= 90; ++i) p.spiral.radius[i] = 400;
  constexpr int Cycle = 41851;
  std::vector<Single> phases;
  phases.reserve(2 * Cycle + 10);
  for (int k = 1; k <= 2 * Cycle + 5; ++k) {
    p.elementIndex = static_cast<Single>((k - 1) % 90 + 1);
    stepElement<TestExtended>(rt, p);
    phases.push_back(p.spiral.phase);
  }
  for (int k = 2; k < Cycle; ++k) ASSERT_GT(phases[k - 1], phases[k - 2]) << "step " << k;
  EXPECT_EQ(phases[Cycle - 2], 12.559938430786133f);  // the largest phase used for an angle
  EXPECT_EQ(phases[Cycle - 1], 0.0f);
  EXPECT_EQ(phases[2 * Cycle - 1], 0.0f);
  for (int k = 1; k <= Cycle + 5; ++k) ASSERT_EQ(phases[k - 1], phases[k - 1 + Cycle]) << k;
}

TEST(Program, AKeyTypedBeforeTheFirstPollEndsAfterOneFrame) {
  testing::ProgramHarness h;
  h.keys.keys.push_back({'x', 0x2D});
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.display.frames, 1u);
  EXPECT_TRUE(h.program->keyText == "x");
}

}  // namespace
}  // namespace veltra
