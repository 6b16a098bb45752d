// The graphics unit: the 640x480, 16-colour mode and exact clipped lines (the screen itself,
// its sizes and its palette: runtime/screen.h).
#pragma once

#include <cstdint>

#include "runtime/numeric.h"
#include "runtime/screen.h"

namespace veltra {

struct Runtime;

inline constexpr std::int16_t GraphicsMode12 = 12;

// Inclusive clipping rectangle, 16-bit signed.
struct ClipRect {
  std::int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// The screen record. At start it describes the text screen the program was started on.
struct GraphicsState {
  std::uint8_t screenMode = 0;  // 0 = the start text screen, 12 = the graphics screen
  std::uint16_t width = 0, height = 0;
  std::uint8_t maximumColour = 0;
  std::uint8_t textColumns = 80, textRows = 25;
  std::uint8_t foregroundColour = 7;
  ClipRect clipRect{};
  // Told of every write into the screen while a display follows them (the screensaver's
  // window); tested by every line, beside the clipping rectangle that the line reads too.
  ScreenWriteObserver* writeObserver = nullptr;
  Screen screen{};
};

// Switches to graphics mode 12: 640x480 in 16 colours, cleared, palette loaded, text cursor at
// row 1, column 1, text window rows 1 to 29. A second call while in mode 12 does nothing. A
// display that cannot offer the mode: error 5, before anything changes.
void setGraphicsMode(Runtime& rt, std::int16_t mode);

// Draws the line from the first point to the second: coordinates rounded to 32-bit integers and
// cut to their low 16 bits, the colour clamped to 15, clipped to clipRect, rasterised exactly.
// pattern is always 0xFFFF and shape 0 (a plain line) in this program.
void drawLine(GraphicsState& graphics, Single firstX, Single firstY, Single secondX, Single secondY,
              std::int16_t colour, std::uint16_t pattern = 0xFFFF, std::int16_t shape = 0);

}  // namespace veltra
