#include "runtime/text.h"

#include <algorithm>
#include <cstring>

#include "runtime/font.h"
#include "runtime/runtime.h"

namespace veltra {

namespace {

constexpr std::uint8_t CarriageReturn = '\r';
constexpr std::uint8_t LineFeed = '\n';

// Replaces the whole 8x16 cell at the cursor: glyph pixels in the foreground colour, all the
// others colour 0.
void drawCell(Runtime& rt, std::uint8_t byte) {
  const TextState& t = rt.text;
  GraphicsState& g = rt.graphics;
  if (t.cursorRow < 1 || t.cursorRow > g.textRows || t.cursorColumn < 1 ||
      t.cursorColumn > g.textColumns)
    return;
  const int left = GlyphWidth * (t.cursorColumn - 1);
  const int top = GlyphHeight * (t.cursorRow - 1);
  const std::uint8_t ink = g.foregroundColour;
  for (int row = 0; row < GlyphHeight; ++row) {
    const std::uint8_t bits = consoleGlyphs[byte][row];
    std::uint8_t* pixel = &g.screen.pixels[top + row][left];
    for (int column = 0; column < GlyphWidth; ++column)
      pixel[column] = (bits & (0x80u >> column)) != 0 ? ink : std::uint8_t{0};
  }
  if (g.writeObserver != nullptr)
    g.writeObserver->areaWritten(left, top, left + GlyphWidth - 1, top + GlyphHeight - 1);
}

// Moves the pixel rows of the text window up by one text row and clears the row freed at its
// bottom; rows outside the window (row 30) stay as they are.
void scrollWindow(Runtime& rt) {
  const TextState& t = rt.text;
  Screen& s = rt.graphics.screen;
  const int top = GlyphHeight * (t.windowTop - 1);
  const int end = GlyphHeight * t.windowBottom;  // first pixel row below the window
  const int moved = end - top - GlyphHeight;
  if (moved > 0)
    std::memmove(s.pixels[top], s.pixels[top + GlyphHeight],
                 static_cast<std::size_t>(moved) * ScreenWidth);
  std::memset(s.pixels[end - GlyphHeight], 0, static_cast<std::size_t>(GlyphHeight) * ScreenWidth);
  if (ScreenWriteObserver* observer = rt.graphics.writeObserver; observer != nullptr)
    observer->areaWritten(0, top, ScreenWidth - 1, end - 1);
}

// The next row: on the window's last row (or the screen's last row) the window scrolls and the
// cursor stays on the window's last row.
void advanceRow(Runtime& rt) {
  TextState& t = rt.text;
  if (t.cursorRow == t.windowBottom || t.cursorRow == rt.graphics.textRows) {
    scrollWindow(rt);
    t.cursorRow = t.windowBottom;
  } else {
    ++t.cursorRow;
  }
}

void lineBreak(Runtime& rt) {
  rt.text.cursorColumn = 1;
  advanceRow(rt);
}

// A line break of printed text, offered to the printer echo as a carriage return.
void printedLineBreak(Runtime& rt) {
  lineBreak(rt);
  echoToPrinter(rt, CarriageReturn);
}

// The text does not fit in the columns left of the current line, and the line is not empty.
bool needsBreakFirst(std::size_t length, int column, int columns) {
  return column != 1 && static_cast<long long>(length) > columns - column + 1;
}

void printToScreen(Runtime& rt, std::string_view text) {
  TextState& t = rt.text;
  const int columns = rt.graphics.textColumns;
  if (needsBreakFirst(text.size(), t.cursorColumn, columns)) printedLineBreak(rt);
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (t.cursorColumn > columns) printedLineBreak(rt);
    drawCell(rt, byte);
    echoToPrinter(rt, byte);
    ++t.cursorColumn;
  }
  printedLineBreak(rt);
}

void writeOutputLineEnd(Runtime& rt) {
  static constexpr std::uint8_t CrLf[] = {CarriageReturn, LineFeed};
  rt.host.console->writeOutput(CrLf, sizeof CrLf);
  rt.text.outputColumn = 1;
}

// Standard output: the text goes out unbroken; only the fit test counts the output's columns.
void printToOutput(Runtime& rt, std::string_view text) {
  TextState& t = rt.text;
  if (needsBreakFirst(text.size(), t.outputColumn, rt.graphics.textColumns)) writeOutputLineEnd(rt);
  rt.host.console->writeOutput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::size_t column = std::min<std::size_t>(t.outputColumn + text.size(), UINT16_MAX);
  t.outputColumn = static_cast<std::uint16_t>(column);
  writeOutputLineEnd(rt);
}

}  // namespace

void setForegroundColour(Runtime& rt, std::initializer_list<std::int32_t> arguments) {
  if (arguments.size() > 1) raiseError(IllegalFunctionCall);
  if (arguments.size() == 0) return;
  const std::int32_t colour = *arguments.begin();
  // Not a small value (0 to 255), or above the highest colour number of the graphics screen.
  if (colour < 0 || colour > 255 || colour > 15) raiseError(IllegalFunctionCall);
  rt.graphics.foregroundColour = static_cast<std::uint8_t>(colour);
}

// Printed text reaches standard output when that is not the console. Before the graphics mode
// the screen is the text screen the program started on, which here is standard output too.
void printLine(Runtime& rt, std::string_view text) {
  if (rt.lifetime.outputRedirected || rt.graphics.screenMode != GraphicsMode12)
    printToOutput(rt, text);
  else
    printToScreen(rt, text);
}

void drawConsoleByte(Runtime& rt, std::uint8_t byte) {
  TextState& t = rt.text;
  if (byte == CarriageReturn) {
    t.cursorColumn = 1;
  } else if (byte == LineFeed) {
    advanceRow(rt);
  } else {
    if (t.cursorColumn > rt.graphics.textColumns) lineBreak(rt);
    drawCell(rt, byte);
    ++t.cursorColumn;
  }
}

}  // namespace veltra
