#include "host/posix/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace veltra::host {

PosixConsole::PosixConsole(bool forceConsole, bool scriptedKeys)
    : inputTerminal_(isatty(0) == 1),
      outputTerminal_(isatty(1) == 1),
      inputConsole_(forceConsole || scriptedKeys || inputTerminal_),
      outputConsole_(forceConsole || outputTerminal_) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

PosixConsole::~PosixConsole() {
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void PosixConsole::requestEnd() {
  if (wakeWrite_ < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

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
    // Wait until the input has a byte (or its end) or an end is asked for; the wake pipe
    // stays readable once written, so every later read ends too.
    pollfd watched[2] = {{0, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = ::poll(watched, wakeRead_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (wakeRead_ >= 0 && (watched[1].revents & POLLIN) != 0) return -1;
    unsigned char byte;
    const ssize_t got = ::read(0, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;  // end of input, or a read error: both end the input
  }
}

}  // namespace veltra::host
