// The picture in a layer surface's buffer, and when the saver's input ends it.
#include "host/wayland/scaled_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/saver_input.h"

namespace veltra::host {
namespace {

struct Buffer {
  int width, height, stride;
  std::vector<std::uint32_t> pixels;
  Buffer(int w, int h, int s)
      : width(w), height(h), stride(s), pixels(static_cast<std::size_t>(s) * h, 0xDEADBEEF) {}
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

// Every pixel of the buffer is the screen's, scaled and centred as fitted, or black.
void expectShows(const Buffer& b, const Screen& screen, int factor, int left, int top) {
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const int sx = x - left, sy = y - top;
      const bool inside =
          sx >= 0 && sy >= 0 && sx < ScreenWidth * factor && sy < ScreenHeight * factor;
      const std::uint32_t wanted = inside ? xrgbOf(screen.pixels[sy / factor][sx / factor]) : 0;
      ASSERT_EQ(b.at(x, y), wanted) << "at " << x << "," << y;
    }
  }
}

TEST(ScaledFrame, TheLargestWholeScaleCentredOnBlackAndOnlyChangesRedrawn) {
  struct Case {
    int width, height, stride, factor, left, top;
  };
  // An output of 1920x1080 (twice, bars on four sides), 1600x1200 (twice), exactly 640x480,
  // and a buffer whose rows are longer than its width.
  for (const Case c : {Case{1920, 1080, 1920, 2, 320, 60}, Case{1600, 1200, 1600, 2, 160, 120},
                       Case{640, 480, 640, 1, 0, 0}, Case{1300, 980, 1310, 2, 10, 10}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto screen = std::make_unique<Screen>();
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        screen->pixels[y][x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
    Buffer b(c.width, c.height, c.stride);
    ScaledFrame frame;
    frame.attach(b.pixels, c.width, c.height, c.stride);
    frame.draw(*screen);
    expectShows(b, *screen, c.factor, c.left, c.top);

    // The next frame: one pixel changed, and the corners of the screen.
    screen->pixels[100][200] = 15;
    screen->pixels[0][0] = 1;
    screen->pixels[ScreenHeight - 1][ScreenWidth - 1] = 14;
    frame.draw(*screen);
    expectShows(b, *screen, c.factor, c.left, c.top);
  }
}

TEST(ScaledFrame, TheBandOfAFrameCoversWhatChangedSinceTheOneShown) {
  auto was = std::make_unique<Screen>();
  auto now = std::make_unique<Screen>();
  const PictureFit fit = fitPicture(1920, 1080);  // twice, at 320,60
  const ChangedBand none = changedBand(*was, *now, fit);
  EXPECT_EQ(none.top, none.bottom);

  now->pixels[10][5] = 4;
  now->pixels[20][600] = 4;
  const ChangedBand band = changedBand(*was, *now, fit);
  EXPECT_EQ(band.top, 60 + 20);
  EXPECT_EQ(band.bottom, 60 + 42);
  EXPECT_EQ(band.left, 320 + 10);
  EXPECT_EQ(band.right, 320 + 1202);
}

TEST(SaverInput, ANudgeIsNotAnEndButMotionAndAnotherOutputAre) {
  const int a = 0, b = 0;
  SaverInput input;
  EXPECT_FALSE(input.pointerAt(&a, 100, 100));  // where it stands at first
  EXPECT_FALSE(input.pointerAt(&a, 105, 106));  // within the slack
  EXPECT_FALSE(input.pointerAt(&a, 100 - SaverInput::Slack, 100));
  EXPECT_TRUE(input.pointerAt(&a, 100 + SaverInput::Slack + 0.5, 100));

  SaverInput across;
  EXPECT_FALSE(across.pointerAt(&a, 10, 10));
  EXPECT_TRUE(across.pointerAt(&b, 10, 10));
}

}  // namespace
}  // namespace veltra::host
