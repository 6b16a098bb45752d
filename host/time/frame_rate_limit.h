// --fps N: a display that stands in front of another and lets at most N frames a second
// through. A frame's present first waits until its turn on the pace clock; a frame that comes
// late (a slow machine, a hidden page shown again) starts the count afresh rather than
// hurrying the next ones, so no burst of frames ever catches up.
#pragma once

#include "host/time/pace_clock.h"
#include "runtime/ports.h"

namespace veltra::host {

class FrameRateLimit final : public Display {
 public:
  FrameRateLimit(Display& inner, int framesPerSecond, PaceClock& clock);

  bool openGraphics() override { return inner_.openGraphics(); }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override { inner_.closeGraphics(screen); }
  void requestEnd() override { inner_.requestEnd(); }

 private:
  Display& inner_;
  PaceClock& clock_;
  PaceClock::duration period_;
  PaceClock::time_point next_{};
};

}  // namespace veltra::host
