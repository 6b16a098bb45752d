// The page's canvas as the display: the 640x480 screen of colour numbers drawn through
// defaultPalette, and the frames' hand-over, which is where the program gives the browser its
// turn. A rate limit (--fps, host/time/frame_rate_limit.h) may stand in front of it.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/ports.h"

namespace veltra::host::web {

class WebDisplay final : public Display {
 public:
  // everyAnimationFrame: each frame waits for the browser's next animation frame (the
  // display's refresh); else frames follow one another and the browser gets its turn, and
  // the canvas the latest picture, about once a refresh.
  explicit WebDisplay(bool everyAnimationFrame);

  // Called after frame n (1-based) has been handed over, before its poll takes a key.
  std::function<void(std::uint64_t frame)> onFrame;

  bool openGraphics() override { return true; }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override;

 private:
  void show(const Screen& screen);
  void handOverUnpaced(const Screen& screen);

  bool everyAnimationFrame_;
  std::uint64_t frames_ = 0;
  std::uint64_t turnOfShow_ = 0;  // pageTurns() when the canvas last got a picture
  double lastTurn_ = 0;           // page time of the latest turn the browser had, ms
};

}  // namespace veltra::host::web
