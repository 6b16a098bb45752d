#include "host/time/frame_rate_limit.h"

#include <thread>

namespace veltra::host {

FrameRateLimit::FrameRateLimit(Display& inner, int framesPerSecond)
    : inner_(inner),
      period_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / framesPerSecond))) {}

void FrameRateLimit::present(const Screen& screen, Moment moment) {
  if (moment == Moment::Frame) {
    const auto now = std::chrono::steady_clock::now();
    if (next_ > now) {
      std::this_thread::sleep_until(next_);
      next_ += period_;
    } else {
      next_ = now + period_;
    }
  }
  inner_.present(screen, moment);
}

}  // namespace veltra::host
