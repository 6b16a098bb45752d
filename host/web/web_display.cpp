#include "host/web/web_display.h"

#include <array>
#include <cstring>

#include "host/web/page.h"
#include "runtime/graphics.h"

namespace veltra::host::web {

namespace {

// Unpaced, the program computes this long before the browser gets its turn (and the canvas a
// new picture): about one display refresh.
constexpr double TurnSliceMs = 16;

// defaultPalette as RGBA bytes, alpha opaque.
std::array<std::uint32_t, 16> rgbaPalette() {
  std::array<std::uint32_t, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DacColour c = defaultPalette[i];
    const std::uint8_t bytes[4] = {eightBitIntensity(c.red), eightBitIntensity(c.green),
                                   eightBitIntensity(c.blue), 0xFF};
    std::memcpy(&table[i], bytes, sizeof bytes);
  }
  return table;
}

// The canvas's picture, converted in place: one buffer for the whole run, nothing allocated
// per frame.
std::uint32_t canvasPixels[ScreenHeight * ScreenWidth];

}  // namespace

WebDisplay::WebDisplay(bool everyAnimationFrame)
    : everyAnimationFrame_(everyAnimationFrame), turnOfShow_(pageTurns()), lastTurn_(pageNow()) {}

void WebDisplay::show(const Screen& screen) {
  static const std::array<std::uint32_t, 16> palette = rgbaPalette();
  const std::uint8_t* colours = &screen.pixels[0][0];
  for (std::size_t i = 0; i < ScreenHeight * ScreenWidth; ++i)
    canvasPixels[i] = palette[colours[i] & 0x0F];
  pageShow(reinterpret_cast<const std::uint8_t*>(canvasPixels));
  turnOfShow_ = pageTurns();
}

// The browser paints the canvas at its turns only: the canvas gets a picture before a turn
// this display gives, and after one that another gave (the rate limit's wait), never twice
// between two turns.
void WebDisplay::handOverUnpaced(const Screen& screen) {
  if (pageTurns() != turnOfShow_) {
    show(screen);
    lastTurn_ = pageNow();
  }
  if (pageNow() - lastTurn_ >= TurnSliceMs) {
    show(screen);
    pageAwaitTurn();
    turnOfShow_ = pageTurns();
    lastTurn_ = pageNow();
  }
}

void WebDisplay::present(const Screen& screen, Moment moment) {
  if (moment == Moment::KeyWait) {
    show(screen);
    return;
  }
  if (everyAnimationFrame_) {
    // One frame per animation frame of the browser: none while the tab is hidden.
    show(screen);
    pageAwaitFrame();
  } else {
    handOverUnpaced(screen);
  }
  ++frames_;
  if (onFrame) onFrame(frames_);
}

void WebDisplay::closeGraphics(const Screen& screen) {
  show(screen);
  pageScreenClosed(frames_);
}

}  // namespace veltra::host::web
