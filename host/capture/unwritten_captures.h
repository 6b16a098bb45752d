// The captures not written yet, shared by the capture file of each platform: an end at once
// reports them holding the list's lock, so that none is named and then written after all.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/capture/capture_file.h"

namespace veltra::host {

struct UnwrittenCaptures {
  std::mutex mutex;
  std::vector<const UnwrittenCapture*> captures;
};

// The one list of the process; it outlives every capture.
UnwrittenCaptures& unwrittenCaptures();

// Runs give, which gives the capture to path its name, with the list held: a capture named is
// off the list in the same step, so an end at once never names a capture that was written.
bool settleCapture(const std::string& path, const std::function<bool()>& give);

}  // namespace veltra::host
