// The target of a capture (--screenshot, --record): checked before the program runs, so that a
// file that could never be written is refused at once.
#pragma once

#include <string>

namespace veltra::host {

// True when a capture can be written to path; otherwise false and error says why, in one line.
bool checkCaptureTarget(const std::string& path, std::string& error);

}  // namespace veltra::host
