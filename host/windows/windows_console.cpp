#include "host/windows/windows_console.h"

#include <windows.h>

#include "host/windows/console_modes.h"
#include "host/windows/standard_handles.h"

namespace veltra::host {

namespace {

constexpr unsigned PcCodePage = 437;

}  // namespace

WindowsConsole::WindowsConsole(bool forceConsole, bool scriptedKeys)
    : inputTerminal_(standardInputIsConsole()),
      outputTerminal_(standardOutputIsConsole()),
      inputConsole_(forceConsole || scriptedKeys || inputTerminal_),
      outputConsole_(forceConsole || outputTerminal_) {
  if (outputTerminal_) setConsoleOutputCodePage(PcCodePage);
}

WindowsConsole::~WindowsConsole() {
  restoreConsoleModes();
}

void WindowsConsole::writeOutput(const std::uint8_t* bytes, std::size_t count) {
  // A failed write (a closed pipe, a full disk) is dropped, as DOS direct console output
  // reports nothing.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = count > 0x10000 ? 0x10000 : static_cast<DWORD>(count);
    if (WriteFile(output, bytes, chunk, &written, nullptr) == 0 || written == 0) return;
    bytes += written;
    count -= written;
  }
}

int WindowsConsole::readInputByte() {
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  {
    std::lock_guard lock(mutex_);
    reader_ = self;
  }
  int result = -1;
  if (!ended_.load()) {
    unsigned char byte = 0;
    DWORD got = 0;
    // End of input (0 bytes, or a pipe whose writer has gone), a read error and a cancelled
    // read all end the input.
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != 0 && got == 1 &&
        !ended_.load())
      result = byte;
  }
  {
    std::lock_guard lock(mutex_);
    reader_ = nullptr;
  }
  if (self != nullptr) CloseHandle(self);
  return result;
}

void WindowsConsole::requestEnd() {
  ended_.store(true);
  std::lock_guard lock(mutex_);
  if (reader_ != nullptr) CancelSynchronousIo(reader_);
}

}  // namespace veltra::host
