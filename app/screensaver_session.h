// The screensaver mode: the program drawn in an X window that another program hands over
// (--window-id, or XSCREENSAVER_WINDOW with --root) or in the root window (--root). There is no
// keyboard and no console input; SIGTERM, SIGHUP, SIGINT and the window's destruction end the
// program in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"

namespace veltra::app {

// An X window id as the screensaver daemons pass it: decimal, or hexadecimal after 0x; at most
// 32 bits, not 0. Nothing for anything else.
std::optional<unsigned long> parseWindowId(std::string_view text);

// Whether the options ask for the screensaver mode.
inline bool wantsScreensaver(const Options& options) {
  return options.windowId || options.root;
}

// Runs the program in the window; returns the process exit code: 0 on every end of the
// program, 2 when the window cannot be had (one line on standard error, nothing drawn), 1 when
// a capture file could not be written.
int runScreensaverSession(const Options& options, char** environment);

}  // namespace veltra::app
