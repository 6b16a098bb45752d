// Standard error silenced for a while: the display libraries print their own diagnostics there
// (a missing XDG_RUNTIME_DIR, a driver that cannot be loaded) while they start, and the
// program's host says in one line of its own what went wrong instead.
#pragma once

namespace veltra::host {

class QuietStandardError {
 public:
  // Points descriptor 2 at /dev/null until destroyed; does nothing when that cannot be done.
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace veltra::host
