// The process's signals, turned into the program's own requests:
//   SIGINT           a break request, the same as Ctrl+Break;
//   SIGTERM, SIGHUP  the orderly end: taken at the next line check, or at once inside a key
//                    wait; no message, exit code 0. A second request while the program is
//                    ending ends the process at once, the terminal given back (a capture
//                    left unwritten then named, and exit code 1);
//   SIGTSTP          the terminal gets its settings back, then the process stops as by the
//                    signal's default action; on SIGCONT, in the foreground, the terminal
//                    keyboard takes the terminal again (raw mode);
//   SIGPIPE          ignored, so that a write to a closed pipe fails (EPIPE) and is dropped,
//                    and the program still ends in order;
//   SIGFPE           a divide or overflow fault: its report is written at once from the handler
//                    (see below) and the process ends with exit code 0;
//   every other signal whose default action ends the process (SIGSEGV, SIGBUS, SIGILL,
//   SIGABRT, SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
//   SIGPWR, SIGSYS, SIGSTKFLT, SIGIO and the real-time signals)
//                    is no request of the program's: the terminal gets its settings back, then
//                    the signal takes its previous course, so that a shell sees the process
//                    ended by it (status 128 + N).
//
// SIGINT, SIGTERM, SIGHUP, SIGTSTP and SIGCONT are blocked in every thread from the first thing
// the process does (takeOverSignals) and taken by a thread of their own (signalfd), so that one
// that arrives while the program starts waits for it instead of ending the process, and so that
// their effects run as ordinary code: the atomics' notify and the key buffer's condition
// variable are not async-signal-safe. A signal that was ignored when the program started (a
// background job's SIGINT, nohup's SIGHUP, a shell's `trap '' TERM`) stays ignored.
//
// A fault cannot be unwound to the program's entry point from a signal handler, so the SIGFPE
// handler composes the run-time error report for the program line of the latest line check
// (composeReport is plain code), writes it to standard output with write(2), gives the terminal
// its settings back and ends the process with _exit(0). It writes no exit prompt: waiting for a
// key is not possible from a handler. The numeric unit checks its operands itself and keeps the
// hardware's exceptions masked, so in practice no fault arises; the handler is the safety net.
#pragma once

#include <termios.h>

#include <mutex>
#include <thread>

namespace veltra {
struct Runtime;
}

namespace veltra::host {

// The first thing the process does, before any thread starts (harmless to repeat): the
// terminal's settings are noted, the handlers of SIGFPE and of the other ending signals
// installed, and the signals that SignalHandling takes blocked (those not ignored at this
// moment), so that one arriving before it is made is held for it.
void takeOverSignals();

class SignalHandling {
 public:
  // Must run before any other thread starts, so that every thread inherits the blocked
  // signals. Takes a snapshot of the terminal's settings (standard input, when a terminal)
  // before anything changes them. interruptBreaks false: SIGINT asks for the orderly end, as
  // SIGTERM does (a host with no keyboard and no console, where a break could not be answered).
  explicit SignalHandling(bool interruptBreaks = true);
  // Stops taking the signals and gives the terminal its settings back. The held signals stay
  // blocked: one arriving this late is dropped, and the process ends as it was.
  ~SignalHandling();
  SignalHandling(const SignalHandling&) = delete;
  SignalHandling& operator=(const SignalHandling&) = delete;

  // From now on the signals act on rt and its host; rt must outlive this object.
  void attach(Runtime& rt);
  // The program has ended and its host is about to go: from now on SIGINT, SIGTERM and SIGHUP
  // end the process at once. Returns when no signal acts on the host any more.
  void detach();

 private:
  void takeSignals();
  void take(int signal);
  void takeEndRequest();

  std::mutex mutex_;  // held while a signal acts on the run time
  Runtime* runtime_ = nullptr;
  bool interruptBreaks_;
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

// Gives the terminal the settings it had when SignalHandling was made, if they changed since.
// Async-signal-safe.
void restoreTerminal();

// Ends the process at once: the terminal given back; the window goes with the process. The
// exit code is 0, or 1 when a capture is left unwritten (one line on standard error names
// each). Not for a signal handler.
[[noreturn]] void endAtOnce();

// The host has lost its source of keys for good (the terminal has gone, with or without a
// SIGHUP reaching the process): the orderly end, as for SIGHUP; while the program is already
// ending, the end at once. Async-signal-safe; does nothing before SignalHandling is made.
void requestEndFromHost();

// The terminal keyboard's raw mode, set and given back through here, so that a stop gives the
// terminal `given` back and a continue in the foreground sets `program` again. True when the
// terminal took the program's settings.
bool takeTerminal(int fd, const termios& given, const termios& program);
// Gives the terminal taken on fd its settings back; no continue takes it again.
void releaseTerminal(int fd);

}  // namespace veltra::host
