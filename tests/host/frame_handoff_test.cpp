// The hand-off of pictures between the program thread and the thread that shows them.
#include "host/picture/frame_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/support/test_support.h"

namespace veltra::host {
namespace {

std::unique_ptr<Screen> filledWith(std::uint8_t colour) {
  auto screen = std::make_unique<Screen>();
  std::memset(screen->pixels, colour, sizeof screen->pixels);
  return screen;
}

// Every pixel of the picture has the same colour: a picture is never a mix of two.
bool uniform(const Screen& screen, std::uint8_t& colour) {
  colour = screen.pixels[0][0];
  for (const auto& row : screen.pixels)
    for (const std::uint8_t pixel : row)
      if (pixel != colour) return false;
  return true;
}

TEST(FrameHandoff, TheLatestPictureReplacesOneNotYetTaken) {
  FrameHandoff handoff;
  EXPECT_FALSE(handoff.take());
  handoff.publish(*filledWith(1));
  handoff.publish(*filledWith(2));
  ASSERT_TRUE(handoff.take());
  EXPECT_EQ(handoff.shown().pixels[479][639], 2);
  EXPECT_FALSE(handoff.take());
  // The program's next picture does not touch the one shown.
  handoff.publish(*filledWith(3));
  EXPECT_EQ(handoff.shown().pixels[0][0], 2);
}

TEST(FrameHandoff, NobodyTakingMeansNoWait) {
  FrameHandoff handoff;
  handoff.publish(*filledWith(1));
  handoff.waitUntilTaken();  // not taking yet: returns at once
  handoff.startTaking();
  handoff.stopTaking();
  handoff.waitUntilTaken();
}

TEST(FrameHandoff, UnpacedThePictureIsCopiedOnlyWhenAskedFor) {
  FrameHandoff handoff;
  EXPECT_FALSE(handoff.takeRequest());
  handoff.request();
  EXPECT_TRUE(handoff.takeRequest());
  EXPECT_FALSE(handoff.takeRequest());
}

TEST(FrameHandoff, WakeEndsAWaitWithoutAPicture) {
  FrameHandoff handoff;
  std::atomic<bool> returned{false};
  bool gotPicture = true;
  std::thread shower([&] {
    gotPicture = handoff.waitForPicture(std::chrono::milliseconds(60000));
    returned = true;
  });
  handoff.wake();
  EXPECT_TRUE(testing::waitUntil([&] { return returned.load(); }));
  shower.join();
  EXPECT_FALSE(gotPicture);
}

// Paced, under two threads: every picture is shown, whole, in order, and the program is never
// more than one picture ahead of the one shown.
TEST(FrameHandoff, PacedEveryPictureIsShownWholeAndInOrder) {
  constexpr int Pictures = 200;
  FrameHandoff handoff;
  handoff.startTaking();
  std::atomic<int> published{0};
  std::thread program([&] {
    for (int i = 1; i <= Pictures; ++i) {
      handoff.publish(*filledWith(static_cast<std::uint8_t>(i)));
      published = i;
      handoff.waitUntilTaken();
    }
  });
  int shown = 0;
  bool wholeAndInOrder = true, neverAhead = true;
  while (shown < Pictures) {
    if (!handoff.waitForPicture(std::chrono::milliseconds(10000))) break;
    ASSERT_TRUE(handoff.take());
    std::uint8_t colour = 0;
    if (!uniform(handoff.shown(), colour) || colour != static_cast<std::uint8_t>(shown + 1))
      wholeAndInOrder = false;
    ++shown;
    if (published.load() > shown + 1) neverAhead = false;
  }
  handoff.stopTaking();
  program.join();
  EXPECT_EQ(shown, Pictures);
  EXPECT_TRUE(wholeAndInOrder);
  EXPECT_TRUE(neverAhead);
}

// Unpaced, under two threads: the program never waits, and every picture taken is whole while
// the program goes on drawing into its own buffer.
TEST(FrameHandoff, UnpacedPicturesTakenAreWhole) {
  constexpr int Frames = 3000;
  FrameHandoff handoff;
  handoff.startTaking();
  std::atomic<bool> done{false};
  handoff.request();
  std::thread program([&] {
    auto screen = std::make_unique<Screen>();
    for (int i = 1; i <= Frames; ++i) {
      std::memset(screen->pixels, i % 250 + 1, sizeof screen->pixels);
      if (handoff.takeRequest()) handoff.publish(*screen);
    }
    done = true;
    handoff.wake();
  });
  int taken = 0;
  bool whole = true;
  for (;;) {
    const bool finished = done.load();
    if (handoff.take()) {
      std::uint8_t colour = 0;
      if (!uniform(handoff.shown(), colour)) whole = false;
      ++taken;
      handoff.request();
      continue;
    }
    if (finished) break;
    handoff.waitForPicture(std::chrono::milliseconds(1));
  }
  program.join();
  EXPECT_TRUE(whole);
  EXPECT_GE(taken, 1);
}

}  // namespace
}  // namespace veltra::host
