// The command line that Windows gives a screen saver (.scr):
//   /s            run full screen (the saver's time has come, or the user chose Test);
//   /p HWND       draw into the preview window HWND of the settings dialog;
//   /c, /c:HWND   show the settings, owned by window HWND when given;
//   nothing       the settings too (the file's "Configure" without a window).
// The letter in either case, after '/' or '-', and a handle after ':' or a space, as Windows
// passes them ("/p 1234", "/P:1234", "/c:5678"). Plain code, no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltra::host {

enum class SaverMode : std::uint8_t { FullScreen, Preview, Settings };

struct SaverArguments {
  SaverMode mode = SaverMode::Settings;
  std::uint64_t window = 0;  // the window of /p (never 0) or /c (0: none)
  std::string refusal;       // not empty: the command line is refused, for this reason
};

// arguments without the program's name.
SaverArguments parseSaverArguments(const std::vector<std::string>& arguments);

}  // namespace veltra::host
