/*
 * Implements the pace clock's wait by blocking the calling thread.
 */
#include "host/time/pace_clock.h"

#include <thread>

namespace veltra::host {

void ThreadPaceClock::sleepUntil(time_point when) {
  std::this_thread::sleep_until(when);
}

}  // namespace veltra::host
