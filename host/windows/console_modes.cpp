/*
 * Notes the console's input mode and output code page before the first change and puts them back
 * on request. Each flag is set after its value is stored, so a restore that sees the flag finds
 * the value.
 */
#include "host/windows/console_modes.h"

#include <windows.h>

#include <atomic>

namespace veltra::host {

namespace {

std::atomic<bool> inputModeSaved{false}, codePageSaved{false};
DWORD savedInputMode = 0;
UINT savedCodePage = 0;

}  // namespace

bool setConsoleInputMode(unsigned long mode) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!inputModeSaved.load()) {
    if (GetConsoleMode(input, &savedInputMode) == 0) return false;
    inputModeSaved.store(true);
  }
  return SetConsoleMode(input, mode) != 0;
}

void setConsoleOutputCodePage(unsigned codePage) {
  if (!codePageSaved.load()) {
    savedCodePage = GetConsoleOutputCP();
    // Zero means failure: a code page that could not be given back is not changed.
    if (savedCodePage == 0) return;
    codePageSaved.store(true);
  }
  SetConsoleOutputCP(codePage);
}

void restoreConsoleModes() {
  if (inputModeSaved.exchange(false))
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode);
  if (codePageSaved.exchange(false)) SetConsoleOutputCP(savedCodePage);
}

}  // namespace veltra::host
