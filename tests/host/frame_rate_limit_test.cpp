// The frame-rate limit on a clock moved by hand: which frames wait, and for how long, when
// frames come early, late, and after a long stall.
#include "host/time/frame_rate_limit.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/memory_display.h"
#include "runtime/graphics.h"

namespace veltra::host {
namespace {

using std::chrono::milliseconds;

// Time stands still but for the waits, which move it to their end plus a late waking-up.
class HandClock final : public PaceClock {
 public:
  time_point now() override { return now_; }
  void sleepUntil(time_point when) override {
    waits.push_back(std::chrono::duration_cast<milliseconds>(when - now_));
    now_ = when + lateWaking;
  }
  void advance(milliseconds by) { now_ += by; }

  std::vector<milliseconds> waits;
  milliseconds lateWaking{0};

 private:
  time_point now_{std::chrono::hours(1)};
};

struct Step {
  milliseconds work;  // the time the program takes before the frame's hand-over
  bool waits;         // the hand-over waits
  milliseconds wait;  // for this long
};

struct Case {
  const char* name;
  milliseconds lateWaking;
  std::vector<Step> steps;
};

// At 50 frames a second: a period of 20 ms.
const Case Cases[] = {
    // The first frame goes at once; quick frames then wait for their turns.
    {"QuickFrames",
     milliseconds(0),
     {{milliseconds(0), false, {}},
      {milliseconds(5), true, milliseconds(15)},
      {milliseconds(5), true, milliseconds(15)}}},
    // A frame late by any amount goes at once and counts afresh: no burst of catching up.
    {"LateFramesCountAfresh",
     milliseconds(0),
     {{milliseconds(0), false, {}},
      {milliseconds(50), false, {}},
      {milliseconds(5), true, milliseconds(15)},
      {milliseconds(1000), false, {}},
      {milliseconds(0), true, milliseconds(20)}}},
    // A wait that returns late shortens the next one: the turns stay 20 ms apart.
    {"ALateWakingShortensTheNextWait",
     milliseconds(3),
     {{milliseconds(0), false, {}},
      {milliseconds(0), true, milliseconds(20)},
      {milliseconds(0), true, milliseconds(17)},
      {milliseconds(0), true, milliseconds(17)}}},
};

class FrameRateLimitTable : public ::testing::TestWithParam<Case> {};

TEST_P(FrameRateLimitTable, Waits) {
  const Case& c = GetParam();
  HandClock clock;
  clock.lateWaking = c.lateWaking;
  MemoryDisplay inner;
  FrameRateLimit limit(inner, 50, clock);
  Screen screen{};
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    clock.advance(step.work);
    const std::size_t before = clock.waits.size();
    limit.present(screen, Display::Moment::Frame);
    ASSERT_EQ(clock.waits.size() != before, step.waits) << "frame " << i + 1;
    if (step.waits) {
      EXPECT_EQ(clock.waits.back().count(), step.wait.count()) << "frame " << i + 1;
    }
  }
}

// A key wait's picture is never held back.
TEST(FrameRateLimit, AKeyWaitIsShownAtOnce) {
  HandClock clock;
  MemoryDisplay inner;
  FrameRateLimit limit(inner, 50, clock);
  Screen screen{};
  limit.present(screen, Display::Moment::Frame);
  limit.present(screen, Display::Moment::KeyWait);
  EXPECT_TRUE(clock.waits.empty());
}

INSTANTIATE_TEST_SUITE_P(Pace, FrameRateLimitTable, ::testing::ValuesIn(Cases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace veltra::host
