// --fps N: a display that stands in front of another and lets at most N frames a second
// through. A frame's present first sleeps until its turn on a steady clock; a frame that comes
// late starts the count afresh rather than hurrying the next ones.
#pragma once

#include <chrono>

#include "runtime/ports.h"

namespace veltra::host {

class FrameRateLimit final : public Display {
 public:
  FrameRateLimit(Display& inner, int framesPerSecond);

  bool openGraphics() override { return inner_.openGraphics(); }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override { inner_.closeGraphics(screen); }

 private:
  Display& inner_;
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace veltra::host
