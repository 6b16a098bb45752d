/*
 * Implements the run time's pause by blocking the calling thread.
 */
#include "host/time/thread_delay.h"

#include <thread>

namespace veltra::host {

void ThreadDelay::pause(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace veltra::host
