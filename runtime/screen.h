// The graphics screen's memory: 640x480 pixels of colour numbers, the palette they are shown
// through, and the observer of its writes. What a display or a capture needs of the screen, and
// nothing of the numbers that draw on it.
#pragma once

#include <array>
#include <cstdint>

namespace veltra {

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;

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

// Told where the screen was written, after each write into Screen::pixels (the lines, the text
// cells and the scroll, the clearing of the mode switch), for a display that sends only what
// changed (host/picture/screen_damage.h). Coordinates are pixels on the screen.
class ScreenWriteObserver {
 public:
  // The inclusive rectangle from (left, top) to (right, bottom).
  virtual void areaWritten(int left, int top, int right, int bottom) = 0;
  // A line as it was drawn, clipped, from (x0, y0) to (x1, y1): the pixels that the rasteriser
  // lights between them.
  virtual void lineWritten(int x0, int y0, int x1, int y1) = 0;

 protected:
  ~ScreenWriteObserver() = default;
};

}  // namespace veltra
