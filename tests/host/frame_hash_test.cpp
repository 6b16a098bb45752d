// Pinned pictures: the screen after a given frame for a given clock, as a hash of the colour
// numbers. A mismatch prints the actual hash and writes the frame as a PNG beside the tests.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "host/capture/png_writer.h"
#include "tests/support/fakes.h"

namespace veltra {
namespace {

std::uint64_t screenHash(const Screen& screen) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the colour numbers, row by row
  for (const auto& row : screen.pixels)
    for (std::uint8_t c : row) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct PinnedFrame {
  host::TimeOfDay clock;
  std::uint64_t frame;
  std::uint64_t hash;
  const char* engine;  // "" for the default engine, "NO87=" for the software engine
};

class FrameHash : public ::testing::TestWithParam<PinnedFrame> {};

TEST_P(FrameHash, ScreenAfterFrameIsPinned) {
  const PinnedFrame& pin = GetParam();
  testing::ProgramHarness h(pin.clock);
  if (*pin.engine) h.environment.push_back(pin.engine);
  std::uint64_t actual = 0;
  Screen copy;
  h.runFrames(pin.frame, [&](const Screen& screen, std::uint64_t n) {
    if (n == pin.frame) {
      actual = screenHash(screen);
      copy = screen;
    }
  });
  if (actual != pin.hash) {
    char name[96];
    std::snprintf(name, sizeof name, "frame_%02u%02u%02u%02u_%" PRIu64 "%s.png", pin.clock.hours,
                  pin.clock.minutes, pin.clock.seconds, pin.clock.hundredths, pin.frame,
                  *pin.engine ? "_soft" : "");
    host::writeScreenshotPng(copy, name);
    ADD_FAILURE() << "frame " << pin.frame << ": actual hash 0x" << std::hex << actual
                  << ", pinned 0x" << pin.hash << "; picture written to " << name;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pictures, FrameHash, ::testing::Values(
    PinnedFrame{{12, 0, 0, 50}, 1, 0x138f0d21d79661ee, ""},
    PinnedFrame{{12, 0, 0, 50}, 1000, 0x0df3c8d323952794, ""},
    PinnedFrame{{0, 0, 0, 0}, 466, 0x866b8b631ab92bb6, ""},
    PinnedFrame{{23, 59, 59, 99}, 5000, 0x517e4fcb0b11dfff, ""},
    // The software engine draws the very same pictures.
    PinnedFrame{{12, 0, 0, 50}, 1000, 0x0df3c8d323952794, "NO87="},
    PinnedFrame{{23, 59, 59, 99}, 5000, 0x517e4fcb0b11dfff, "NO87="}),
    [](const ::testing::TestParamInfo<PinnedFrame>& row) {
      const PinnedFrame& p = row.param;
      char name[64];
      std::snprintf(name, sizeof name, "clock%02u%02u%02u%02u_frame%" PRIu64 "%s", p.clock.hours,
                    p.clock.minutes, p.clock.seconds, p.clock.hundredths, p.frame,
                    *p.engine ? "_software" : "");
      return std::string(name);
    });
// clang-format on

}  // namespace
}  // namespace veltra
