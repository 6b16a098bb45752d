#include "host/posix_console.h"

#include <cerrno>
#include <unistd.h>

namespace veltra::host {

PosixConsole::PosixConsole(bool forceConsole, bool scriptedKeys)
    : inputTerminal_(isatty(0) == 1),
      outputTerminal_(isatty(1) == 1),
      inputConsole_(forceConsole || scriptedKeys || inputTerminal_),
      outputConsole_(forceConsole || outputTerminal_) {}

void PosixConsole::writeOutput(const std::uint8_t* bytes, std::size_t count) {
  // A failed write (a closed pipe, a full disk) is dropped, as DOS direct console output
  // reports nothing; SIGPIPE is ignored by the application, so EPIPE lands here.
  while (count > 0) {
    const ssize_t written = ::write(1, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

int PosixConsole::readInputByte() {
  for (;;) {
    unsigned char byte;
    const ssize_t got = ::read(0, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;  // end of input, or a read error: both end the input
  }
}

}  // namespace veltra::host
