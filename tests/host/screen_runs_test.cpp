// The rectangles of a frame's changed pixels: painted over the window as it showed the last
// screen, they give the window of the new screen, pixel for pixel, bars untouched, each window
// pixel painted at most once; and a steep line costs a rectangle per step, not per row.
#include "host/picture/screen_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace veltra::host {
namespace {

constexpr std::uint8_t Bar = 0xEE;  // a window pixel outside the picture

// The window as a fitted picture of the screen shows it; Bar outside the picture.
std::vector<std::uint8_t> windowOf(const Screen& screen, int width, int height) {
  const PictureFit fit = fitPicture(width, height);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(width) * height, Bar);
  for (int y = 0; y < fit.height; ++y)
    for (int x = 0; x < fit.width; ++x)
      window[static_cast<std::size_t>(fit.top + y) * width + fit.left + x] =
          screen.pixels[y * ScreenHeight / fit.height][x * ScreenWidth / fit.width] & 0x0F;
  return window;
}

// Paints the rectangles over the window; false when one leaves the picture or two overlap.
bool paint(const ScreenRuns& runs, const PictureFit& fit, int width,
           std::vector<std::uint8_t>& window, std::string& fault) {
  std::vector<bool> painted(window.size(), false);
  for (int c = 0; c < ScreenRuns::Colours; ++c)
    for (const RunRect& r : runs.runs(c)) {
      if (r.x < fit.left || r.y < fit.top || r.x + r.width > fit.left + fit.width ||
          r.y + r.height > fit.top + fit.height || r.width == 0 || r.height == 0) {
        fault =
            "a rectangle outside the picture at " + std::to_string(r.x) + "," + std::to_string(r.y);
        return false;
      }
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * width + x;
          if (painted[at]) {
            fault = "two rectangles at " + std::to_string(x) + "," + std::to_string(y);
            return false;
          }
          painted[at] = true;
          window[at] = static_cast<std::uint8_t>(c);
        }
    }
  return true;
}

std::size_t rectangles(const ScreenRuns& runs) {
  std::size_t n = 0;
  for (int c = 0; c < ScreenRuns::Colours; ++c) n += runs.runs(c).size();
  return n;
}

// The changes that meet the edges of the 64-pixel words in which the screen is compared, and
// those of a line-drawing program: short runs, single pixels, colour changes inside a run.
void scribble(Screen& screen, std::mt19937& random) {
  std::uniform_int_distribution<int> column(0, ScreenWidth - 1), row(0, ScreenHeight - 1),
      colour(0, 15), length(1, 150);
  for (int i = 0; i < 300; ++i) {
    const int y = row(random), x = column(random), n = length(random);
    const auto c = static_cast<std::uint8_t>(colour(random));
    for (int k = 0; k < n && x + k < ScreenWidth; ++k) screen.pixels[y][x + k] = c;
  }
  for (int y = 0; y < ScreenHeight; y += 7) {
    screen.pixels[y][0] = static_cast<std::uint8_t>(colour(random));
    screen.pixels[y][ScreenWidth - 1] = static_cast<std::uint8_t>(colour(random));
    for (int edge = 64; edge < ScreenWidth; edge += 64) {
      screen.pixels[y][edge - 1] = static_cast<std::uint8_t>(colour(random));
      screen.pixels[y][edge] = static_cast<std::uint8_t>(colour(random));
    }
  }
  // Bits above the colour number: a changed byte, but not a changed colour.
  screen.pixels[row(random)][column(random)] ^= 0x30;
}

TEST(ScreenRuns, PaintTheNewScreenOverTheOld) {
  struct Window {
    int width, height;
  } windows[] = {{640, 480}, {800, 600}, {1920, 1080}, {1000, 900},
                 {320, 240}, {700, 200}, {639, 479}};
  for (const Window w : windows) {
    const PictureFit fit = fitPicture(w.width, w.height);
    ScreenRuns runs;
    runs.setLayout(fit);
    std::mt19937 random(static_cast<std::uint32_t>(w.width * 7 + w.height));
    auto screen = std::make_unique<Screen>();
    auto shown = std::make_unique<Screen>();
    std::vector<std::uint8_t> window(static_cast<std::size_t>(w.width) * w.height, Bar);
    std::string fault;
    // Frame 0 is drawn whole; then changes, and a frame without any.
    for (int frame = 0; frame < 6; ++frame) {
      if (frame != 4) scribble(*screen, random);
      runs.collect(*screen, *shown, frame == 0);
      ASSERT_TRUE(paint(runs, fit, w.width, window, fault))
          << w.width << "x" << w.height << " frame " << frame << ": " << fault;
      ASSERT_EQ(window, windowOf(*screen, w.width, w.height))
          << w.width << "x" << w.height << " frame " << frame;
      if (frame == 4) {
        EXPECT_EQ(rectangles(runs), 0u) << w.width << "x" << w.height;
      }
      if (frame == 0) {
        // Whole, the window's picture is painted once, and nothing outside it.
        EXPECT_EQ(std::count(window.begin(), window.end(), Bar),
                  static_cast<std::ptrdiff_t>(window.size()) -
                      static_cast<std::ptrdiff_t>(fit.width) * fit.height);
      }
    }
  }
}

TEST(ScreenRuns, SteepLineIsOneRectanglePerStep) {
  ScreenRuns runs;
  runs.setLayout(fitPicture(1920, 1080));
  auto screen = std::make_unique<Screen>();
  auto shown = std::make_unique<Screen>();
  // Columns 100 and 101 over 100 rows each, the step at the word edge 128 too, in colour 4;
  // the erase of the same line in colour 0 the frame after.
  for (int y = 0; y < 200; ++y) screen->pixels[y][100 + y / 100] = 4;
  for (int y = 0; y < 50; ++y) screen->pixels[y][127 + y / 25] = 4;
  runs.collect(*screen, *shown, false);
  ASSERT_EQ(runs.runs(4).size(), 4u);
  EXPECT_EQ(runs.runs(4)[0].height, 200);  // 100 screen rows, scaled by 2
  for (int y = 0; y < 200; ++y) screen->pixels[y][100 + y / 100] = 0;
  runs.collect(*screen, *shown, false);
  EXPECT_EQ(runs.runs(0).size(), 2u);
  EXPECT_TRUE(runs.runs(4).empty());
}

}  // namespace
}  // namespace veltra::host
