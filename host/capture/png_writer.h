// The screenshot: the 640x480 screen as an indexed-colour PNG whose palette is defaultPalette.
#pragma once

#include <string>

namespace veltra {
struct Screen;
}

namespace veltra::host {

// Written as a capture file (host/capture_file.h): complete under its name, or not at all. False
// on failure, with the reason in error (one line naming the file) when it is given.
bool writeScreenshotPng(const Screen& screen, const std::string& path,
                        std::string* error = nullptr);

}  // namespace veltra::host
