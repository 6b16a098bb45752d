// The graphics screen: the mode switch and the exact, clipped lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/fakes.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

using testing::errorOf;

// A run time on fakes, switched to the graphics screen.
struct Graphics {
  // The fakes stand before rt because members are destroyed in reverse order: the run time, which
  // holds pointers to them, goes first.
  testing::FakeDisplay display;
  testing::FakeConsole console;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();

  // Passing false leaves the run time in its starting text mode, for tests of the switch itself.
  // The host pointers come first because the switch asks the display, which may refuse.
  explicit Graphics(bool switchMode = true) {
    rt->host.display = &display;
    rt->host.console = &console;
    if (switchMode) setGraphicsMode(*rt, GraphicsMode12);
  }
  GraphicsState& g() { return rt->graphics; }
  std::uint8_t& at(int x, int y) { return g().screen.pixels[y][x]; }
  // The sizeof covers the whole screen because pixels is an array of bytes, not a pointer. Writing
  // it directly also works before the mode switch.
  void fill(std::uint8_t c) { std::memset(g().screen.pixels, c, sizeof g().screen.pixels); }

  // A pixel drawn in the background value looks untouched, so a test that looks for a line fills
  // with a different colour from the one it draws in.
  PixelSet pixelsNot(std::uint8_t background) {
    PixelSet lit;
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        if (at(x, y) != background) lit.insert({x, y});
    return lit;
  }
  // The pixels a line lights on a cleared screen.
  PixelSet lineOnClearScreen(Single x0, Single y0, Single x1, Single y1) {
    // One screen serves many lines in a row, so the pixels of the previous one must go first.
    fill(0);
    drawLine(g(), x0, y0, x1, y1, 15);
    return pixelsNot(0);
  }
};

// Reference rasterisation of an unclipped line, from the closed form: pixel k lies k steps
// along the major axis and floor(k*m/M + 3/4) steps along the minor one.
PixelSet referenceLine(int x0, int y0, int x1, int y1) {
  // After the swap x never decreases from start to end and sy carries the direction of y, so both
  // orders of the endpoints give the same pixels.
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int dx = x1 - x0, dy = y1 - y0, sy = dy < 0 ? -1 : 1;
  const bool yMajor = std::abs(dy) >= dx;
  const int major = yMajor ? std::abs(dy) : dx, minor = yMajor ? dx : std::abs(dy);
  PixelSet lit;
  for (int k = 0; k <= major; ++k) {
    // Multiplying through by 4 * major keeps the closed form in whole numbers. For (0,0)-(8,3), k
    // = 1 gives (12 + 24) / 32 = 1 and k = 4 gives (48 + 24) / 32 = 2. A single point has major 0
    // and must not reach the division.
    const int f = major == 0 ? 0 : (4 * k * minor + 3 * major) / (4 * major);
    lit.insert(yMajor ? Pixel{x0 + f, y0 + sy * k} : Pixel{x0 + k, y0 + sy * f});
  }
  return lit;
}

// Reference clipping with R(n, d) computed directly: nearest, halves away from zero.
long long nearestHalfAway(long long n, long long d) {
  // Half the divisor is added before the truncating division, on absolute values, and the sign is
  // put back afterwards: -5 / 2 becomes (10 + 2) / 4 = 3, then -3. The divisor must not be 0.
  const long long q = (2 * std::llabs(n) + std::llabs(d)) / (2 * std::llabs(d));
  return (n < 0) != (d < 0) ? -q : q;
}
// Each turn moves one outside endpoint to an edge and rounds it, and the next turn goes on from
// the rounded point. The order of the endpoints therefore matters: (293,-356)-(552,739) reaches
// the bottom edge at x = 490, the reverse at 491.
PixelSet referenceClippedLine(int ax, int ay, int bx, int by) {
  const auto code = [](int x, int y) {
    return (x < 0 ? 1 : 0) | (x > 639 ? 2 : 0) | (y < 0 ? 4 : 0) | (y > 479 ? 8 : 0);
  };
  for (;;) {
    int ca = code(ax, ay);
    const int cb = code(bx, by);
    if ((ca | cb) == 0) return referenceLine(ax, ay, bx, by);
    // A shared bit means both ends lie beyond the same edge, so no part of the line can be
    // visible.
    if ((ca & cb) != 0) return {};
    // The code below moves point a, so an inside a changes places with b, which must then be the
    // outside one.
    if (ca == 0) {
      std::swap(ax, bx);
      std::swap(ay, by);
      ca = cb;
    }
    // A point beyond a corner goes to the left or right edge first and is tested again. The
    // divisor bx - ax cannot be 0, since b is not beyond the same edge.
    if ((ca & 3) != 0) {
      const int edge = (ca & 1) != 0 ? 0 : 639;
      // ay has to be computed before ax is overwritten, because the formula needs the old ax. For
      // (-10,-5)-(10,5) it adds 20-wide span's half, 10 * 10 / 20 = 5, which gives (0,0).
      ay += static_cast<int>(nearestHalfAway(1LL * (by - ay) * (edge - ax), bx - ax));
      ax = edge;
    } else {
      const int edge = (ca & 4) != 0 ? 0 : 479;
      ax += static_cast<int>(nearestHalfAway(1LL * (bx - ax) * (edge - ay), by - ay));
      ay = edge;
    }
  }
}

struct LineCase {
  const char* what;
  Single x0, y0, x1, y1;
  PixelSet expected;
};

TEST(DrawLine, LightsExactlyTheSpecifiedPixels) {
  // Expected sets are written out or taken from referenceLine between the clipped endpoints. In
  // the last case the left edge is met at y = 0 + 100 * 10000 / 20000 = 50, and the right edge at
  // 100 - 46.8, rounded to 53.
  const std::vector<LineCase> cases = {
      {"shallow", 0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"shallow reversed", 4, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"quarter-pixel rule",
       0,
       0,
       8,
       3,
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}}},
      {"steep", 0, 0, 1, 4, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {"steep upwards",
       10,
       20,
       13,
       13,
       {{10, 20}, {11, 19}, {11, 18}, {12, 17}, {12, 16}, {12, 15}, {13, 14}, {13, 13}}},
      {"diagonal", 5, 7, 1, 3, {{1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}}},
      {"single point", 10, 10, 10, 10, {{10, 10}}},
      {"first point clipped at the left edge",
       -10,
       -5,
       10,
       5,
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}}},
      {"second point clipped at the top edge", 0, 0, 3, -7, {{0, 0}}},
      {"wholly left of the screen", -5, 10, -1, 300, {}},
      {"both ends clipped", 293, -356, 552, 739, referenceLine(377, 0, 490, 479)},
      {"both ends clipped, reversed", 552, 739, 293, -356, referenceLine(377, 0, 491, 479)},
      {"halves round to even", 100.5f, 7, 101.5f, 7, {{100, 7}, {101, 7}, {102, 7}}},
      {"minus one half is zero", -0.5f, 9, 0, 9, {{0, 9}}},
      {"low 16 bits: 65546 is 10", 65546, 3, 65546, 3, {{10, 3}}},
      {"low 16 bits: 40000 is -25536, left of the screen", 40000, 5, 2, 5,
       referenceLine(0, 5, 2, 5)},
      {"column", 639, 479, 639, 0, referenceLine(639, 0, 639, 479)},
      {"row across the whole screen", 700, 200, -50, 200, referenceLine(0, 200, 639, 200)},
      {"long differences without overflow", -10000, 0, 10000, 100, referenceLine(0, 50, 639, 53)},
  };
  Graphics screen;
  for (const LineCase& c : cases)
    EXPECT_EQ(screen.lineOnClearScreen(c.x0, c.y0, c.x1, c.y1), c.expected) << c.what;
}

TEST(DrawLine, ColourIsTheLowByteClampedTo15) {
  // 256 is 0100h with low byte 0, and -252 is FF04h with low byte 4. The clamp follows the cut, so
  // -1 becomes FFh and then 15.
  const std::vector<std::pair<std::int16_t, std::uint8_t>> cases = {
      {0, 0}, {4, 4}, {15, 15}, {16, 15}, {255, 15}, {256, 0}, {0x104, 4}, {-1, 15}, {-252, 4}};
  Graphics screen;
  for (const auto& [colour, shown] : cases) {
    // The background 9 is none of the expected values, so a pixel left undrawn fails even for
    // colour 0.
    screen.fill(9);
    drawLine(screen.g(), 3, 3, 3, 3, colour);
    EXPECT_EQ(screen.at(3, 3), shown) << "colour " << colour;
  }
}

TEST(DrawLine, Errors) {
  {
    Graphics textScreen(false);
    EXPECT_EQ(errorOf([&] { drawLine(textScreen.g(), 0, 0, 1, 1, 15); }), IllegalFunctionCall);
  }
  Graphics screen;
  // Both values lie outside the signed 32-bit range of about 2.147e9 either way. Smaller ones such
  // as 65546 are accepted and cut to 16 bits.
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), 0, 0, 3e9f, 1, 15); }), Overflow);
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), 0, -2.2e9f, 1, 1, 15); }), Overflow);
  // A move onto the left edge over a span of 16383 (14 bits): the second dividend,
  // 2 * 16000 * 16000, has 29 bits, more than 14 beyond the divisor's; 2 * 8000 * 16000 has 28.
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), -16000, 0, 383, 16000, 15); }), Overflow);
  // Here 28 bits are exactly 14 more than the divisor's 14, which is still allowed, so the pair of
  // calls brackets the limit.
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), -16000, 0, 383, 8000, 15); }), 0);
  // The same on a horizontal edge, with x and y exchanged.
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), 0, -16000, 16000, 383, 15); }), Overflow);
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), 0, -16000, 8000, 383, 15); }), 0);
  // A wholly visible line never divides, whatever its coordinates were before the 16-bit cut.
  EXPECT_EQ(errorOf([&] { drawLine(screen.g(), 65536, 0, 639, 479, 15); }), 0);
}

// Random lines near and far off the screen: clipping and stepping as the closed forms say, the
// same pixels over any background, and erased completely by the same call in colour 0.
TEST(DrawLine, RandomLinesMatchTheReferenceAndEraseExactly) {
  Graphics screen;
  // A fixed seed repeats the same lines on every run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> near(-100, 740), far(-4000, 4000);
  for (int i = 0; i < 3000; ++i) {
    auto& spread = i % 2 == 0 ? near : far;
    // Declarators are initialised from left to right, which fixes the order of the draws. As
    // arguments of one call they could be evaluated in any order.
    const int ax = spread(random), ay = spread(random), bx = spread(random), by = spread(random);
    const PixelSet expected = referenceClippedLine(ax, ay, bx, by);
    ASSERT_EQ(screen.lineOnClearScreen(Single(ax), Single(ay), Single(bx), Single(by)), expected)
        << "(" << ax << ", " << ay << ")-(" << bx << ", " << by << ")";

    screen.fill(3);
    drawLine(screen.g(), Single(ax), Single(ay), Single(bx), Single(by), 9);
    ASSERT_EQ(screen.pixelsNot(3), expected);
    // Erasing relies on the second call visiting the same pixels as the first, clipping and
    // rounding included.
    drawLine(screen.g(), Single(ax), Single(ay), Single(bx), Single(by), 0);
    for (const Pixel& p : expected) ASSERT_EQ(screen.at(p.first, p.second), 0);
    screen.fill(0);
  }
}

// This holds for lines inside the screen, whose points are not moved. Clipping breaks the
// symmetry, as the reversed case in the table shows.
TEST(DrawLine, UnclippedLinesDoNotDependOnTheOrderOfTheirEndpoints) {
  Graphics screen;
  std::mt19937 random(777);
  std::uniform_int_distribution<int> x(0, 639), y(0, 479);
  for (int i = 0; i < 2000; ++i) {
    const int ax = x(random), ay = y(random), bx = x(random), by = y(random);
    ASSERT_EQ(screen.lineOnClearScreen(Single(ax), Single(ay), Single(bx), Single(by)),
              screen.lineOnClearScreen(Single(bx), Single(by), Single(ax), Single(ay)));
  }
}

// Every short line from one point, in every direction: the lengths below a block of four
// pixels, the blocks that overlap where the length is not a multiple of four, the diagonals,
// and the lines that step along y walked from either end (downwards and upwards).
TEST(DrawLine, ShortLinesInEveryDirectionMatchTheReference) {
  constexpr int Reach = 9, x0 = 300, y0 = 200;
  Graphics screen;
  for (int dy = -Reach; dy <= Reach; ++dy)
    for (int dx = -Reach; dx <= Reach; ++dx)
      ASSERT_EQ(screen.lineOnClearScreen(Single(x0), Single(y0), Single(x0 + dx), Single(y0 + dy)),
                referenceLine(x0, y0, x0 + dx, y0 + dy))
          << "to (" << x0 + dx << ", " << y0 + dy << ")";
}

// The longest lines of every slope, where the stepping along the minor axis has the least room
// for a rounding slip: from a corner to every pixel of an opposite edge, down and up.
TEST(DrawLine, LongestLinesOfEverySlopeMatchTheReference) {
  std::vector<std::pair<Pixel, Pixel>> lines;
  // Both top corners go to the whole bottom edge. The height is 479 steps, so y is the major axis
  // up to a width of 479 and x from 480 on.
  for (int x = 0; x < ScreenWidth; ++x) {
    lines.push_back({{0, 0}, {x, ScreenHeight - 1}});
    lines.push_back({{ScreenWidth - 1, 0}, {x, ScreenHeight - 1}});
  }
  // Both left corners go to the right edge with x as the major axis. Together the two loops make 2
  // * 640 + 2 * 480 = 2240 lines.
  for (int y = 0; y < ScreenHeight; ++y) {
    lines.push_back({{0, 0}, {ScreenWidth - 1, y}});
    lines.push_back({{0, ScreenHeight - 1}, {ScreenWidth - 1, y}});
  }
  Graphics screen;
  for (const auto& [a, b] : lines)
    ASSERT_EQ(screen.lineOnClearScreen(Single(a.first), Single(a.second), Single(b.first),
                                       Single(b.second)),
              referenceLine(a.first, a.second, b.first, b.second))
        << "(" << a.first << ", " << a.second << ")-(" << b.first << ", " << b.second << ")";
}

TEST(SetGraphicsMode, SwitchesClearsAndResets) {
  Graphics screen(false);
  // The screen and the cursor get values unlike those after a switch, so that a missing reset
  // shows.
  screen.fill(7);
  screen.rt->text.cursorRow = 5;
  screen.rt->text.cursorColumn = 9;
  setGraphicsMode(*screen.rt, GraphicsMode12);
  const GraphicsState& g = screen.g();
  EXPECT_EQ(g.screenMode, 12);
  EXPECT_EQ(screen.pixelsNot(0), PixelSet{});
  EXPECT_EQ(g.foregroundColour, 15);
  EXPECT_EQ(g.maximumColour, 15);
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 480);
  EXPECT_EQ(g.textColumns, 80);
  EXPECT_EQ(g.textRows, 30);
  EXPECT_EQ(screen.rt->text.windowTop, 1);
  // The mode has 30 text rows, but the text window ends at row 29 and leaves the last row out.
  EXPECT_EQ(screen.rt->text.windowBottom, 29);
  EXPECT_EQ(screen.rt->text.cursorRow, 1);
  EXPECT_EQ(screen.rt->text.cursorColumn, 1);
  EXPECT_EQ(g.clipRect.xMin, 0);
  EXPECT_EQ(g.clipRect.xMax, 639);
  EXPECT_EQ(g.clipRect.yMin, 0);
  EXPECT_EQ(g.clipRect.yMax, 479);
}

// The picture, the cursor and the colour are all things a first switch resets. Repeating the call
// must leave them alone, or a program would lose what it has drawn.
TEST(SetGraphicsMode, SecondSwitchChangesNothing) {
  Graphics screen;
  drawLine(screen.g(), 0, 0, 100, 50, 4);
  const PixelSet drawn = screen.pixelsNot(0);
  screen.rt->text.cursorRow = 3;
  screen.rt->text.cursorColumn = 4;
  screen.g().foregroundColour = 4;
  setGraphicsMode(*screen.rt, GraphicsMode12);
  EXPECT_EQ(screen.pixelsNot(0), drawn);
  EXPECT_EQ(screen.rt->text.cursorRow, 3);
  EXPECT_EQ(screen.rt->text.cursorColumn, 4);
  EXPECT_EQ(screen.g().foregroundColour, 4);
}

TEST(SetGraphicsMode, RefusedByTheDisplayChangesNothing) {
  Graphics screen(false);
  screen.display.available = false;
  screen.fill(7);
  screen.rt->text.cursorRow = 5;
  EXPECT_EQ(errorOf([&] { setGraphicsMode(*screen.rt, GraphicsMode12); }), IllegalFunctionCall);
  // Mode 0, 25 rows and colour 7 are the values from before the call, so a refusal must come
  // before any state is written.
  EXPECT_EQ(screen.g().screenMode, 0);
  EXPECT_EQ(screen.g().textRows, 25);
  EXPECT_EQ(screen.g().foregroundColour, 7);
  EXPECT_EQ(screen.rt->text.cursorRow, 5);
  EXPECT_FALSE(screen.rt->lifetime.screenUsed);
  // The fill of 7 is still whole: the screen must not be cleared until the display has agreed.
  EXPECT_EQ(screen.pixelsNot(7), PixelSet{});
}

TEST(DefaultPalette, EightBitValues) {
  // Colours 8 to 15 are 0 to 7 with 55h added to each component. Colour 6 is the exception: its
  // green is 55h, while colour 14 is built on AAh.
  const std::uint8_t expected[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  for (int i = 0; i < 16; ++i) {
    const DacColour c = defaultPalette[static_cast<std::size_t>(i)];
    EXPECT_EQ(eightBitIntensity(c.red), expected[i][0]) << i;
    EXPECT_EQ(eightBitIntensity(c.green), expected[i][1]) << i;
    EXPECT_EQ(eightBitIntensity(c.blue), expected[i][2]) << i;
  }
}

}  // namespace
}  // namespace veltra
