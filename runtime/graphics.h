// The graphics screen: the 640x480, 16-colour mode, its palette, and exact clipped lines.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/numeric.h"
#include "runtime/screen_damage.h"

namespace veltra {

struct Runtime;

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;
inline constexpr std::int16_t GraphicsMode12 = 12;

// Pixel memory: one colour number (0 to 15) per pixel, row 0 at the top.
struct Screen {
  std::uint8_t pixels[ScreenHeight][ScreenWidth];
};

// A palette entry as the DAC holds it: 6-bit intensities, 0 to 63.
struct DacColour {
  std::uint8_t red, green, blue;
};
extern const std::array<DacColour, 16> defaultPalette;
// The 8-bit value of a 6-bit intensity: intensity * 255 / 63.
constexpr std::uint8_t eightBitIntensity(std::uint8_t six) {
  return static_cast<std::uint8_t>(six * 255 / 63);
}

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
  // Where the screen was written, for a display that asks; its flag, tested by every line,
  // beside the clipping rectangle that the line reads too.
  ScreenDamage damage;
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
