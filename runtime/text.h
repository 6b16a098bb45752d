// Text on the graphics screen: the cursor, the scrolling window, 8x16 character cells.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace veltra {

struct Runtime;

// The text record (the foreground colour lives in the screen record).
struct TextState {
  std::uint8_t cursorRow = 1;
  std::uint8_t cursorColumn = 1;  // may be 81: the next character wraps first
  std::uint8_t windowTop = 1;
  std::uint8_t windowBottom = 29;
  std::uint16_t outputColumn = 1;  // column counted on redirected standard output
};

// setForegroundColour with its arguments: none keeps the colour; one must be 0 to 15; anything
// else is error 5 and the colour is left as it was.
void setForegroundColour(Runtime& rt, std::initializer_list<std::int32_t> arguments);

// Prints the bytes at the cursor and ends the line: to the screen, or to standard output (CR LF
// line ends) when that is redirected.
void printLine(Runtime& rt, std::string_view text);

// One byte of console output drawn on the graphics screen, as the PC's console does in graphics
// mode: CR returns to column 1, LF moves down a row (scrolling the window), other bytes are
// drawn at the cursor in the foreground colour with the wrap of printLine.
void drawConsoleByte(Runtime& rt, std::uint8_t byte);

}  // namespace veltra
