// The console's control events, turned into the program's own requests, as the signals are on a
// POSIX host:
//   Ctrl+C, Ctrl+Break        a break request, as the PC's Ctrl+Break (with no keyboard and no
//                             console, where a break could not be answered: the orderly end);
//   the console window closed, the user logging off, the system shutting down
//                             the orderly end: taken at the next line check, or at once inside
//                             a key wait; no message, exit code 0. Windows ends the process once
//                             the handler returns, so the handler waits for the program's end
//                             (a few seconds at most, as Windows allows).
// A second end request while the program is ending ends the process at once. Events that come
// before the program starts are held for it; after it has ended they end the process at once.
// The handler runs on a thread that Windows makes for each event.
#pragma once

#include <mutex>

namespace veltra {
struct Runtime;
}

namespace veltra::host {

class ConsoleControl {
 public:
  explicit ConsoleControl(bool interruptBreaks = true);
  ~ConsoleControl();
  ConsoleControl(const ConsoleControl&) = delete;
  ConsoleControl& operator=(const ConsoleControl&) = delete;

  // From now on the events act on rt and its host; rt must outlive this object.
  void attach(Runtime& rt);
  // The program has ended: from now on an event ends the process at once.
  void detach();
};

// Ends the process at once, the console's modes given back: exit code 0, or 1 with a line for
// each capture not written.
[[noreturn]] void endAtOnce();

// The host has lost its source of keys for good (the console has gone): the orderly end; while
// the program is already ending, the end at once.
void requestEndFromHost();

}  // namespace veltra::host
