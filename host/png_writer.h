// The screenshot: the 640x480 screen as an indexed-colour PNG whose palette is defaultPalette.
#pragma once

#include <string>

namespace veltra {
struct Screen;
}

namespace veltra::host {

// Writes under a temporary name beside the target and renames it when complete. False (and
// nothing left behind) on failure.
bool writeScreenshotPng(const Screen& screen, const std::string& path);

}  // namespace veltra::host
