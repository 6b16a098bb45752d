// The page's canvas as the display: the 640x480 screen of colour numbers drawn through
// defaultPalette, and the pacing of the frames, which is where the program gives the browser
// its turn.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/ports.h"

namespace veltra::host::web {

struct Pacing {
  bool unpaced = false;  // as fast as possible, the canvas refreshed at the display's rate
  int fps = 0;           // at most this many frames a second (0: no limit); implies unpaced
};

class WebDisplay final : public Display {
 public:
  // afterYield runs whenever the browser has had its turn (the page's key events are then
  // taken in).
  WebDisplay(Pacing pacing, std::function<void()> afterYield);

  // Called after frame n (1-based) has been handed over, before its poll takes a key.
  std::function<void(std::uint64_t frame)> onFrame;

  bool openGraphics() override { return true; }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override;

 private:
  void show(const Screen& screen);
  void yieldTurn(const Screen& screen);
  void limitRate(const Screen& screen);

  Pacing pacing_;
  std::function<void()> afterYield_;
  std::uint64_t frames_ = 0;
  double lastTurn_ = 0;  // page time of the latest turn given to the browser, ms
  double due_ = 0;       // page time at which the next frame is due under the rate limit, ms
};

}  // namespace veltra::host::web
