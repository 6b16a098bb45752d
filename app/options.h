// The command line: host options only. None of them changes what the program does; they choose
// how it is shown, paced, fed and captured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ports.h"

namespace veltra::app {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<host::TimeOfDay> clock;
  std::uint64_t frames = 0;              // 0: no scripted keyboard
  std::optional<std::string> keyScript;  // --keys as given; keys holds it parsed
  std::vector<host::KeyRecord> keys;
  bool console = false;
  std::string screenshot;
  std::string record;
  bool unpaced = false;
  int fps = 0;    // 0: no limit beyond the pacing
  int scale = 0;  // 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  std::optional<unsigned long> windowId;  // --window-id: draw in this X window
  bool root = false;                      // --root: the root window (or XSCREENSAVER_WINDOW)
  bool wallpaper = false;                 // --wallpaper: the desktop's background layer
  bool saver = false;                     // --saver: a screen saver over everything
  std::string output;                     // --output: the one output of those two; empty: all
};

// Parses argv. "--name value" and "--name=value" alike; an option given twice: the last one
// wins. On an unknown or malformed option, an empty value, a contradictory combination, or an
// output file that cannot be created, returns nothing and sets error to one line.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

}  // namespace veltra::app
