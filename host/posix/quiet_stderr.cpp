/*
 * Redirects descriptor 2 to /dev/null for an object's lifetime.
 */
#include "host/posix/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace veltra::host {

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  // The copy is numbered 3 or above, clear of the standard descriptors.
  saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(null, 2) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
  ::close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  // Flushed before the switch back, so text buffered while silenced is discarded too.
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
}

}  // namespace veltra::host
