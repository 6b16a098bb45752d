// Text on the graphics screen: the glyph table, the foreground colour, printLine's cursor,
// wrap and scroll, redirected output, the printer echo and console bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/program.h"
#include "runtime/font.h"
#include "runtime/runtime.h"
#include "tests/support/fakes.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::errorOf;

// The number of lit pixels in a glyph. Compared with nonZeroPixels, the sum over a text reveals
// pixels drawn outside the expected cells.
int litBits(std::uint8_t code) {
  int bits = 0;
  for (const std::uint8_t row : consoleGlyphs[code]) bits += std::popcount(row);
  return bits;
}

TEST(ConsoleGlyphs, MappedThroughCodePage437) {
  EXPECT_GT(litBits('A'), 0);
  EXPECT_NE(std::memcmp(consoleGlyphs['A'], consoleGlyphs['B'], GlyphHeight), 0);
  EXPECT_EQ(litBits(' '), 0);
  for (int code = '!'; code <= '~'; ++code)
    EXPECT_GT(litBits(static_cast<std::uint8_t>(code)), 0) << code;
  for (const std::uint8_t row : consoleGlyphs[0xDB]) EXPECT_EQ(row, 0xFF);  // full block
  // A glyph has 8 x 16 = 128 pixels, so the light shade lights 32 and the medium shade 64.
  EXPECT_EQ(litBits(0xB0), 128 / 4);                                        // light shade
  EXPECT_EQ(litBits(0xB1), 128 / 2);                                        // medium shade
  // A lit pixel in every row lets bars in cells above each other join.
  for (const std::uint8_t row : consoleGlyphs[0xB3]) EXPECT_NE(row, 0);     // vertical bar
  EXPECT_EQ(litBits(0xC4), 8);                                              // horizontal bar
}

// A run time on fakes, on the graphics screen.
struct TextScreen {
  testing::FakeDisplay display;
  testing::FakeConsole console;
  testing::FakePrinter printer;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();

  TextScreen() {
    rt->host.display = &display;
    rt->host.console = &console;
    rt->host.printer = &printer;
    setGraphicsMode(*rt, GraphicsMode12);
  }
  Screen& screen() { return rt->graphics.screen; }
  std::pair<int, int> cursor() const { return {rt->text.cursorRow, rt->text.cursorColumn}; }
  // Rows and columns count from 1. Column 81 is a valid place too: it means that the row is full
  // and the break is still to come.
  void placeCursor(int row, int column) {
    rt->text.cursorRow = static_cast<std::uint8_t>(row);
    rt->text.cursorColumn = static_cast<std::uint8_t>(column);
  }

  // Whether the cell holds exactly the glyph of `code` in `ink` on colour 0.
  bool cellShows(int row, int column, std::uint8_t code, std::uint8_t ink) {
    // Cell (row, column) starts at pixel x = 8 * (column - 1), y = 16 * (row - 1), and bit 7 of a
    // glyph row is its leftmost pixel. Unset bits must be 0 on the screen, so a drawing left
    // showing through the cell fails.
    for (int y = 0; y < GlyphHeight; ++y)
      for (int x = 0; x < GlyphWidth; ++x) {
        const bool set = (consoleGlyphs[code][y] & (0x80 >> x)) != 0;
        const std::uint8_t pixel = screen().pixels[16 * (row - 1) + y][8 * (column - 1) + x];
        if (pixel != (set ? ink : 0)) return false;
      }
    return true;
  }
  int nonZeroPixels() {
    int count = 0;
    for (const auto& row : screen().pixels)
      for (const std::uint8_t p : row) count += p != 0;
    return count;
  }
};

// A text of `length` letters A to Z, repeating.
std::string letters(int length) {
  // Since 80 % 26 is 2, a second row starts with C, not A, and a row drawn twice or out of place
  // is noticed.
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

TEST(PrintLine, TwoCharactersInWhiteThenTheLineBreak) {
  TextScreen t;
  printLine(*t.rt, "AB");
  EXPECT_TRUE(t.cellShows(1, 1, 'A', 15));
  EXPECT_TRUE(t.cellShows(1, 2, 'B', 15));
  EXPECT_EQ(t.nonZeroPixels(), litBits('A') + litBits('B'));
  EXPECT_EQ(t.cursor(), std::make_pair(2, 1));
}

TEST(PrintLine, CreditTextReplacesItsCellsOverADrawing) {
  TextScreen t;
  // Both lines pass through the cells of the text, in colours other than its 4, so what is left of
  // them there can be told apart.
  drawLine(t.rt->graphics, 0, 3, 400, 40, 9);
  drawLine(t.rt->graphics, 100, 0, 100, 100, 1);
  // A full copy, taken after the drawing and before the text, to show what the text must leave
  // alone.
  Screen before = t.screen();
  setForegroundColour(*t.rt, {4});
  printLine(*t.rt, CreditText);
  ASSERT_EQ(CreditText.size(), 34u);
  for (int column = 1; column <= 34; ++column)
    EXPECT_TRUE(t.cellShows(1, column, static_cast<std::uint8_t>(CreditText[column - 1]), 4))
        << column;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      // The 34 cells cover 34 * 8 = 272 pixels by 16 rows.
      if (y < 16 && x < 272) continue;
      ASSERT_EQ(t.screen().pixels[y][x], before.pixels[y][x]) << x << "," << y;
    }
  }
  EXPECT_EQ(t.screen().pixels[16][100], 1);  // the column continues below the text
  EXPECT_EQ(t.cursor(), std::make_pair(2, 1));
}

struct WrapCase {
  const char* what;
  int startColumn, length;
  int firstRow, firstColumn;  // where the first character lands
  std::pair<int, int> cursorAfter;
};

// A text that does not fit in the rest of the row breaks the line first, unless it starts at
// column 1. From column 75, 6 characters end at column 80 and fit, while 10 would end at 84. A
// full row does not break until another character comes: 80 characters leave the cursor on row 2,
// not 3, and 200 fill two rows and half of the third, ending on row 4.
TEST(PrintLine, FitTestAndWrap) {
  const std::vector<WrapCase> cases = {
      {"80 characters fill row 1 exactly", 1, 80, 1, 1, {2, 1}},
      {"85 characters wrap 5 onto row 2", 1, 85, 1, 1, {3, 1}},
      {"10 characters at column 75 break the line first", 75, 10, 2, 1, {3, 1}},
      {"6 characters at column 75 fit", 75, 6, 1, 75, {2, 1}},
      {"past the last column, anything breaks first", 81, 1, 2, 1, {3, 1}},
      {"a long text at column 1 does not break first", 1, 200, 1, 1, {4, 1}},
  };
  for (const WrapCase& c : cases) {
    TextScreen t;
    t.placeCursor(1, c.startColumn);
    const std::string text = letters(c.length);
    printLine(*t.rt, text);
    // Works out each cell separately from printLine, wrapping just before a character that would
    // land in column 81.
    int row = c.firstRow, column = c.firstColumn;
    for (const char ch : text) {
      if (column > 80) {
        ++row;
        column = 1;
      }
      ASSERT_TRUE(t.cellShows(row, column, static_cast<std::uint8_t>(ch), 15))
          << c.what << ": row " << row << " column " << column;
      ++column;
    }
    // The cells alone would not show a stray glyph elsewhere, so the total is checked too.
    int lit = 0;
    for (const char ch : text) lit += litBits(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(t.nonZeroPixels(), lit) << c.what;
    EXPECT_EQ(t.cursor(), c.cursorAfter) << c.what;
  }
}

TEST(PrintLine, LineBreakOnTheWindowsLastRowScrollsTheWindow) {
  // Row 30 lies below the scrolling window, yet a break there scrolls the same rows and also ends
  // on row 29.
  for (const int row : {29, 30}) {
    TextScreen t;
    // No row gets colour 0, so the blanked rows stand out, and rows 16 apart differ because 16 %
    // 15 is 1, so a scroll that moved nothing fails.
    for (int y = 0; y < ScreenHeight; ++y)
      std::memset(t.screen().pixels[y], 1 + y % 15, ScreenWidth);
    const Screen before = t.screen();
    t.placeCursor(row, 1);
    printLine(*t.rt, "");
    // Text rows 1 to 28 take the pixels of rows 2 to 29, row 29 (pixel rows 448 to 463) is
    // blanked, and row 30 stays as it was.
    for (int y = 0; y < 448; ++y)
      ASSERT_EQ(std::memcmp(t.screen().pixels[y], before.pixels[y + 16], ScreenWidth), 0) << y;
    for (int y = 448; y < 464; ++y)
      for (const std::uint8_t p : t.screen().pixels[y]) ASSERT_EQ(p, 0) << y;
    for (int y = 464; y < 480; ++y)
      ASSERT_EQ(std::memcmp(t.screen().pixels[y], before.pixels[y], ScreenWidth), 0) << y;
    EXPECT_EQ(t.cursor(), std::make_pair(29, 1)) << "from row " << row;
  }
}

TEST(PrintLine, TextOnRow29MovesUpWithTheScroll) {
  TextScreen t;
  t.placeCursor(29, 1);
  printLine(*t.rt, "X");
  // The glyph is drawn on row 29 first, and then the line break that ends the same call lifts it
  // to row 28.
  EXPECT_TRUE(t.cellShows(28, 1, 'X', 15));
  EXPECT_EQ(t.nonZeroPixels(), litBits('X'));
}

TEST(SetForegroundColour, ArgumentsAndErrors) {
  struct Case {
    std::vector<std::int32_t> arguments;
    std::uint16_t error;
    std::uint8_t colourAfter;
  };
  // Colours 0 to 15 are accepted and an empty list changes nothing. 256 must give error 5 although
  // its low byte is 0, so the range check has to see the whole value.
  const std::vector<Case> cases = {
      {{}, 0, 7},    {{0}, 0, 0},   {{15}, 0, 15}, {{4}, 0, 4},    {{16}, 5, 7},
      {{255}, 5, 7}, {{256}, 5, 7}, {{-1}, 5, 7},  {{1, 2}, 5, 7},
  };
  for (const Case& c : cases) {
    TextScreen t;
    // Starting from 7 shows that a refused call leaves the colour alone.
    t.rt->graphics.foregroundColour = 7;
    const auto& a = c.arguments;
    const std::uint16_t error = errorOf([&] {
      if (a.empty()) setForegroundColour(*t.rt, {});
      if (a.size() == 1) setForegroundColour(*t.rt, {a[0]});
      if (a.size() == 2) setForegroundColour(*t.rt, {a[0], a[1]});
    });
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(a);
    EXPECT_EQ(t.rt->graphics.foregroundColour, c.colourAfter) << ::testing::PrintToString(a);
  }
}

TEST(PrintLine, RedirectedOutputGoesOutUnbrokenWithCrLf) {
  TextScreen t;
  t.rt->lifetime.outputRedirected = true;
  const std::string longText = letters(100);
  printLine(*t.rt, longText);
  printLine(*t.rt, "AB");
  // The 100 characters get no break at column 80, unlike on the screen.
  EXPECT_EQ(t.console.output, longText + "\r\nAB\r\n");
  EXPECT_EQ(t.rt->text.outputColumn, 1);

  // The fit test counts the output's columns.
  t.console.output.clear();
  // From column 75, 6 characters end at column 80 and fit; 7 would reach 81, so a CR LF goes out
  // first. The column is set again for the second text because the first one's line break returned
  // it to 1.
  t.rt->text.outputColumn = 75;
  printLine(*t.rt, letters(6));
  t.rt->text.outputColumn = 75;
  printLine(*t.rt, letters(7));
  EXPECT_EQ(t.console.output, "ABCDEF\r\n\r\nABCDEFG\r\n");
  // Redirected text leaves both the pixels and the screen's cursor untouched.
  EXPECT_EQ(t.nonZeroPixels(), 0);
  EXPECT_EQ(t.cursor(), std::make_pair(1, 1));
}

TEST(PrintLine, PrintedCharactersAndLineBreaksReachThePrinterEcho) {
  TextScreen t;
  t.rt->lifetime.printerEcho = true;
  const std::string text = letters(85);
  printLine(*t.rt, text);
  // The wrap after 80 characters is echoed as CR LF, just like the break at the end.
  EXPECT_EQ(t.printer.printed, text.substr(0, 80) + "\r\n" + text.substr(80) + "\r\n");
}

TEST(DrawConsoleByte, CarriageReturnLineFeedAndWrap) {
  TextScreen t;
  t.rt->graphics.foregroundColour = 4;
  t.placeCursor(1, 79);
  // The asterisk and B fill columns 79 and 80, r wraps to row 2, CR LF leads to row 3, and k
  // leaves the cursor at column 2.
  for (const char c : std::string("*Br\r\nk")) drawConsoleByte(*t.rt, static_cast<std::uint8_t>(c));
  EXPECT_TRUE(t.cellShows(1, 79, '*', 4));
  EXPECT_TRUE(t.cellShows(1, 80, 'B', 4));
  EXPECT_TRUE(t.cellShows(2, 1, 'r', 4));  // wrapped at column 81
  EXPECT_TRUE(t.cellShows(3, 1, 'k', 4));  // CR to column 1, LF down a row
  EXPECT_EQ(t.cursor(), std::make_pair(3, 2));

  // A line feed alone keeps column 5; on row 29 it scrolls the window and the cursor stays on that
  // row.
  t.placeCursor(29, 5);
  drawConsoleByte(*t.rt, '\n');
  EXPECT_EQ(t.cursor(), std::make_pair(29, 5));
  EXPECT_TRUE(t.cellShows(2, 1, 'k', 4));  // scrolled up from row 3
}

}  // namespace
}  // namespace veltra
