#include "host/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace veltra::host {

namespace {

bool isClosed(int fd) {
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// A descriptor for fd to stand on: /dev/null, else one end of a pipe whose other end is closed
// (reads find the end of input; writes fail, and SIGPIPE is ignored once the signals are
// taken over).
int standIn(int fd) {
  const bool input = fd == STDIN_FILENO;
  const int null = ::open("/dev/null", input ? O_RDONLY : O_WRONLY);
  if (null >= 0) return null;
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(input ? ends[1] : ends[0]);
  return input ? ends[0] : ends[1];
}

}  // namespace

void openClosedStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!isClosed(fd)) continue;
    // The lowest free number is taken first, so with the lower ones open it is fd itself.
    const int opened = standIn(fd);
    if (opened < 0 || opened == fd) continue;
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace veltra::host
