// The screen's damage record: every pixel that a write changes lies in a tile that it marks,
// and a line marks the tiles along it, not its bounding box.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>

#include "runtime/runtime.h"
#include "tests/support/fakes.h"

namespace veltra {
namespace {

// A runtime on fake devices, plus a copy of its screen from the moment watching began. A test
// draws through the runtime, then uncoveredChanges() compares the screen with the copy and the
// marked tiles. The runtime's host points at the two fakes, which are declared before it and so
// outlive it.
struct Tracked {
  testing::FakeDisplay display;
  testing::FakeConsole console;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();
  std::unique_ptr<Screen> before = std::make_unique<Screen>();

  explicit Tracked(bool switchMode = true) {
    rt->host.display = &display;
    rt->host.console = &console;
    rt->graphics.damage.tracked = true;
    if (switchMode) setGraphicsMode(*rt, GraphicsMode12);
    startWatching();
  }
  ScreenDamage& damage() { return rt->graphics.damage; }
  Screen& screen() { return rt->graphics.screen; }
  // Copy and marks are renewed together: a mark left from earlier drawing would cover a later
  // change and hide a missed one.
  void startWatching() {
    std::memcpy(before.get(), &screen(), sizeof(Screen));
    clearDamage(damage());
  }
  // Each band holds one bit per tile column, with bit 0 at the left edge.
  bool marked(int x, int y) {
    return (damage().bands[static_cast<std::size_t>(y / DamageBandRows)] >>
            (x / DamageColumnPixels)) &
           1;
  }
  // The pixels changed since startWatching() outside every marked tile.
  int uncoveredChanges() {
    int count = 0;
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        if (screen().pixels[y][x] != before->pixels[y][x] && !marked(x, y)) ++count;
    return count;
  }
  void line(int x0, int y0, int x1, int y1, std::int16_t colour = 15) {
    drawLine(rt->graphics, static_cast<Single>(x0), static_cast<Single>(y0),
             static_cast<Single>(x1), static_cast<Single>(y1), colour);
  }
};

struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
};

TEST(ScreenDamage, EveryPixelOfALineLiesInAMarkedTile) {
  // The cases with ends off the screen are cut: the line from (-300, -100) to (200, 300) rises 4
  // for every 5 across and so meets x = 0 at y = 140.
  const LineCase cases[] = {
      {"point", 300, 200, 300, 200},
      {"row", 5, 17, 634, 17},
      {"column", 15, 0, 15, 479},
      {"screen diagonal", 0, 0, 639, 479},
      {"rising diagonal", 0, 479, 479, 0},
      {"shallow across a band edge", 10, 15, 630, 16},
      {"steep across a tile edge", 15, 3, 16, 470},
      {"corner to corner the other way", 639, 0, 0, 479},
      {"cut at the left and the top", -300, -100, 200, 300},
      {"cut at the right and the bottom", 500, 300, 2000, 900},
      {"edges of the screen", 639, 479, 639, 0},
  };
  for (const LineCase& c : cases) {
    // A new screen for each line, so no case is covered by the marks of another.
    Tracked t;
    t.line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(t.uncoveredChanges(), 0) << c.name;
  }
}

TEST(ScreenDamage, RandomLinesOverEachOtherAreCovered) {
  Tracked t;
  std::mt19937 random(12);
  std::uniform_int_distribution<int> x(-120, 760), y(-120, 600);
  std::uniform_int_distribution<std::int16_t> colour(0, 15);
  for (int round = 0; round < 40; ++round) {
    // Only the marks and the copy start afresh; the pixels of earlier rounds stay, so new lines
    // cross old ones and colour 0 can erase them.
    t.startWatching();
    for (int i = 0; i < 25; ++i) t.line(x(random), y(random), x(random), y(random), colour(random));
    ASSERT_EQ(t.uncoveredChanges(), 0) << "round " << round;
  }
}

// A long diagonal marks one or two columns in each band, not the whole screen.
TEST(ScreenDamage, ALineMarksTheTilesAlongIt) {
  Tracked t;
  t.line(0, 0, 639, 479);
  // Only an upper limit; that no tile is missing for this same line is the "screen diagonal" case
  // above.
  for (int band = 0; band < DamageBands; ++band)
    EXPECT_LE(std::popcount(t.damage().bands[static_cast<std::size_t>(band)]), 2) << band;
}

TEST(ScreenDamage, TextCellsScrollingAndTheModeSwitchAreCovered) {
  Tracked t(false);
  // Written straight into the pixels, which marks nothing, so the clearing has something to
  // change.
  std::memset(t.screen().pixels, 9, sizeof t.screen().pixels);  // what the mode switch clears
  t.startWatching();
  setGraphicsMode(*t.rt, GraphicsMode12);
  EXPECT_EQ(t.uncoveredChanges(), 0) << "mode switch";

  // Gives the text and the scrolling coloured pixels to overwrite and move.
  for (int i = 0; i < 6; ++i) t.line(0, 5 * i, 639, 479 - 7 * i, 10);
  t.startWatching();
  printLine(*t.rt, "A line of text long enough to wrap past the eightieth column of the screen...");
  EXPECT_EQ(t.uncoveredChanges(), 0) << "printed text";
  t.startWatching();
  for (int i = 0; i < 31; ++i) printLine(*t.rt, "scrolled");  // past the window's last row
  EXPECT_EQ(t.uncoveredChanges(), 0) << "scrolling";
  t.startWatching();
  for (const char c : std::string_view("*Break*\r\n\r\nx")) drawConsoleByte(*t.rt, c);
  EXPECT_EQ(t.uncoveredChanges(), 0) << "console bytes";
}

TEST(ScreenDamage, NothingIsMarkedUntilADisplayAsks) {
  Tracked t(false);
  // The constructor turned tracking on but left the marks empty, so a bit found below could come
  // only from these three calls.
  t.damage().tracked = false;
  setGraphicsMode(*t.rt, GraphicsMode12);
  t.line(0, 0, 639, 479);
  printLine(*t.rt, "text");
  for (const std::uint64_t band : t.damage().bands) EXPECT_EQ(band, 0u);
}

}  // namespace
}  // namespace veltra
