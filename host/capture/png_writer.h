// The screenshot: the 640x480 screen as an indexed-colour PNG whose palette is defaultPalette.
#pragma once

#include <string>

#include "host/capture/capture_target.h"

namespace veltra {
struct Screen;
}

namespace veltra::host {

// Written as a capture file (host/capture/capture_file.h): complete under its name, or not at
// all. False on failure, with the reason in error (one line naming the file) when it is given.
// It is written as the program ends: a device or FIFO has CaptureFile::EndWait to take it.
bool writeScreenshotPng(const Screen& screen, CaptureTarget target, std::string* error = nullptr);
bool writeScreenshotPng(const Screen& screen, const std::string& path,
                        std::string* error = nullptr);

}  // namespace veltra::host
