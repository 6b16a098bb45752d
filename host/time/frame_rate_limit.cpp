#include "host/time/frame_rate_limit.h"

namespace veltra::host {

FrameRateLimit::FrameRateLimit(Display& inner, int framesPerSecond, PaceClock& clock)
    : inner_(inner),
      clock_(clock),
      period_(std::chrono::duration_cast<PaceClock::duration>(
          std::chrono::duration<double>(1.0 / framesPerSecond))) {}

// A frame on time waits for its turn, and the next turn is one period after that turn, not
// after the moment the wait returned: a wait that returns a little late shortens the next
// one, and the rate holds.
void FrameRateLimit::present(const Screen& screen, Moment moment) {
  if (moment == Moment::Frame) {
    const PaceClock::time_point now = clock_.now();
    if (next_ > now) {
      clock_.sleepUntil(next_);
      next_ += period_;
    } else {
      next_ = now + period_;
    }
  }
  inner_.present(screen, moment);
}

}  // namespace veltra::host
