// The clock that the frame-rate limit reads and waits on: steady, and injected, so that every
// host paces its frames by the same rules. A program thread sleeps (ThreadPaceClock); the page
// gives the browser its turn while it waits (host/web); a test moves time by hand.
#pragma once

#include <chrono>

namespace veltra::host {

class PaceClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~PaceClock() = default;
  virtual time_point now() = 0;
  // Returns at the given time or later.
  virtual void sleepUntil(time_point when) = 0;
};

class ThreadPaceClock final : public PaceClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepUntil(time_point when) override;
};

}  // namespace veltra::host
