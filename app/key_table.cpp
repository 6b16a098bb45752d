#include "app/key_table.h"

namespace veltra::app {

namespace {

constexpr KeyRow Rows[] = {
    {"no key", "The animation runs."},
    {"`?`", "The credit line in red at the top left; then any key ends."},
    {"`Escape`, any other key", "Ends the animation at once."},
    {"`Ctrl+Break`, `Ctrl+Scroll Lock`",
     "A break: the program ends with `*Break*` and, unless standard input or output is "
     "redirected, the prompt \"Hit any key to return to system\", which the next key answers."},
    {"`Pause`, `Ctrl+NumLock`", "Pauses until the next key, which only resumes."},
    // The PC's keyboard passes Ctrl+PrtSc on to the program as a key as well: alone it ends the
    // animation as any key does, while paused it only resumes.
    {"`Ctrl+PrtSc`",
     "Turns the echo of printed text to the printer on or off (`VELTRA_PRINTER`, else "
     "`@PRINTER@`). Pressed on its own it also ends the animation, as on the PC: it reaches the "
     "program as a key too. Pressed during a pause it only resumes, so that `Pause`, "
     "`Ctrl+PrtSc`, then `?` prints the credit line on the printer as well."},
    {"`Alt+Enter`",
     "Toggles desktop full screen (the window's own key: the program never sees it)."},
};

}  // namespace

std::span<const KeyRow> keyTable() {
  return Rows;
}

// The printers are the ones host/posix/printer.cpp and host/windows/windows_printer.cpp open.
std::string keyText(std::string_view text, Edition edition) {
  constexpr std::string_view Placeholder = "@PRINTER@";
  std::string out(text);
  const std::size_t at = out.find(Placeholder);
  if (at != std::string::npos)
    out.replace(at, Placeholder.size(), edition == Edition::Windows ? "LPT1" : "/dev/lp0");
  return out;
}

}  // namespace veltra::app
