#include "host/web/web_display.h"

#include <array>
#include <cstring>

#include "host/web/page.h"
#include "runtime/screen.h"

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

WebDisplay::WebDisplay(Pacing pacing, std::function<void()> afterYield)
    : pacing_(pacing), afterYield_(std::move(afterYield)) {
  lastTurn_ = pageNow();
  due_ = lastTurn_;
}

void WebDisplay::show(const Screen& screen) {
  static const std::array<std::uint32_t, 16> palette = rgbaPalette();
  const std::uint8_t* colours = &screen.pixels[0][0];
  for (std::size_t i = 0; i < ScreenHeight * ScreenWidth; ++i)
    canvasPixels[i] = palette[colours[i] & 0x0F];
  pageShow(reinterpret_cast<const std::uint8_t*>(canvasPixels));
}

void WebDisplay::yieldTurn(const Screen& screen) {
  show(screen);
  pageAwaitTurn();
  afterYield_();
  lastTurn_ = pageNow();
}

// At most fps frames a second. A frame ahead of its time waits for it; one that comes late
// (a slow machine, a tab shown again) starts the count afresh, so no burst of frames catches up.
void WebDisplay::limitRate(const Screen& screen) {
  const double interval = 1000.0 / pacing_.fps;
  due_ += interval;
  const double now = pageNow();
  if (now < due_) {
    show(screen);
    pageSleep(due_ - now);
    afterYield_();
    lastTurn_ = pageNow();
    if (lastTurn_ - due_ > interval) due_ = lastTurn_;
  } else if (now - due_ > interval) {
    due_ = now;
  }
}

void WebDisplay::present(const Screen& screen, Moment moment) {
  if (moment == Moment::KeyWait) {
    show(screen);
    return;
  }
  if (!pacing_.unpaced && pacing_.fps == 0) {
    // One frame per animation frame of the browser: none while the tab is hidden.
    show(screen);
    pageAwaitFrame();
    afterYield_();
  } else {
    if (pacing_.fps > 0) limitRate(screen);
    if (pageNow() - lastTurn_ >= TurnSliceMs) yieldTurn(screen);
  }
  ++frames_;
  if (onFrame) onFrame(frames_);
}

void WebDisplay::closeGraphics(const Screen& screen) {
  show(screen);
  pageScreenClosed(frames_);
}

}  // namespace veltra::host::web
