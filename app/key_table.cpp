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
     "`/dev/lp0`). Pressed on its own it also ends the animation, as on the PC: it reaches the "
     "program as a key too. Pressed during a pause it only resumes, so that `Pause`, "
     "`Ctrl+PrtSc`, then `?` prints the credit line on the printer as well."},
    {"`Alt+Enter`",
     "Toggles desktop full screen (the window's own key: the program never sees it)."},
};

}  // namespace

std::span<const KeyRow> keyTable() {
  return Rows;
}

}  // namespace veltra::app
