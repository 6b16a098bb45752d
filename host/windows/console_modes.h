// The console's input mode and output code page, changed while the program runs (the keys of a
// console read one by one; the program's bytes shown in code page 437) and given back on every
// end, the end at once included.
#pragma once

namespace veltra::host {

// The console input's mode, noted the first time, then set to mode.
bool setConsoleInputMode(unsigned long mode);
// The console output's code page, noted the first time, then set to codePage.
void setConsoleOutputCodePage(unsigned codePage);
// Gives back what was noted; safe to repeat, from any thread.
void restoreConsoleModes();

}  // namespace veltra::host
