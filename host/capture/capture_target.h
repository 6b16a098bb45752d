// The target of a capture (--screenshot, --record): checked before the program runs, so that a
// file that could never be written is refused at once.
#pragma once

#include <string>

namespace veltra::host {

// Where a capture to path goes: the folder and name of a regular file (path itself, or the end
// of its symlinks), or the device or FIFO that path names.
struct CapturePlace {
  std::string folder, name;  // a regular file: the folder ("." for none) and the name in it
  bool direct = false;       // a character device or FIFO: written directly at path
  bool exists = false;       // the regular file exists
};
// False, with errno set, when the symlinks cannot be followed (a loop, an unreadable link).
bool capturePlaceOf(const std::string& path, CapturePlace& place);

// True when a capture can be written to path: a regular file or a free name in a folder where
// files can be made (through any symlinks), or a character device or FIFO that may be written.
// Otherwise false, and error says why in one line. Nothing is left behind.
bool checkCaptureTarget(const std::string& path, std::string& error);

// True when a and b (neither empty) name the same file: both captures cannot go there.
bool sameCaptureTarget(const std::string& a, const std::string& b);

}  // namespace veltra::host
