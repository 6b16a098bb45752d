// The target of a capture (--screenshot, --record): checked before the program runs, so that a
// file that could never be written is refused at once.
#pragma once

#include <string>

namespace veltra::host {

// True when a capture can be written to path: a regular file or a free name in a folder where
// files can be made (through any symlinks), or a character device or FIFO that may be written.
// Otherwise false, and error says why in one line. Nothing is left behind.
bool checkCaptureTarget(const std::string& path, std::string& error);

// True when a and b (neither empty) name the same file: both captures cannot go there.
bool sameCaptureTarget(const std::string& a, const std::string& b);

}  // namespace veltra::host
