// X window ids as the screensaver daemons pass them: on the command line (--window-id) and in
// XSCREENSAVER_WINDOW.
#pragma once

#include <optional>
#include <string_view>

namespace veltra::app {

// Decimal, or hexadecimal after 0x; at most 32 bits, not 0. Nothing for anything else.
std::optional<unsigned long> parseWindowId(std::string_view text);

}  // namespace veltra::app
