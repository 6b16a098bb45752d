#include "host/posix/signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>

#include "host/capture/capture_file.h"
#include "runtime/runtime.h"

namespace veltra::host {

namespace {

// These records are process globals because a signal is a process's event: the handlers below
// get nothing but the signal's number and information, so what they act on (the terminal's
// settings at start, the run time of the latest line check, their own previous actions, the
// descriptor that wakes the signal thread) must be reachable from anywhere, at any moment.
// Each is written before a handler that reads it can run, and read only afterwards.
struct TerminalSnapshot {
  bool saved = false;
  termios settings{};
};
TerminalSnapshot terminalAtStart;
std::atomic<const Runtime*> faultRuntime{nullptr};
struct sigaction previousActions[NSIG];
std::atomic<int> hostEndRequests{-1};  // an eventfd the signal thread watches

// The terminal the terminal keyboard holds in raw mode, for a stop and a continue.
struct TakenTerminal {
  std::mutex mutex;
  bool taken = false;
  int fd = -1;
  termios given{}, program{};
};
TakenTerminal takenTerminal;

// The signals whose default action ends the process and that are no request of the program's.
// A fault of the machine (SIGSEGV, SIGBUS, SIGILL raised by an instruction) repeats when its
// instruction runs again; every other one is raised anew.
constexpr int EndingSignals[] = {SIGSEGV, SIGBUS,  SIGILL,  SIGABRT,   SIGQUIT, SIGTRAP,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,   SIGXFSZ, SIGVTALRM,
                                 SIGPROF, SIGPWR,  SIGSYS,  SIGSTKFLT, SIGIO};

bool ignored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

// The signals the signal thread takes: the requests and the stop, unless ignored at start, and
// the continue, which only takes the terminal again.
sigset_t takenSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP})
    if (!ignored(signal)) sigaddset(&set, signal);
  sigaddset(&set, SIGCONT);
  return set;
}

// The launcher blocks every signal the program answers until the program has taken them over;
// those that the signal thread does not take (the divide fault, which has its handler, and a
// request ignored at start) are unblocked again, so that one that arrived meanwhile is
// delivered now.
sigset_t answeredButNotTaken() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGFPE);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP})
    if (ignored(signal)) sigaddset(&set, signal);
  return set;
}

bool sameSettings(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag)
    return false;
  for (std::size_t i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i]) return false;
  return true;
}

void writeAllToStandardOutput(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

bool isOverflowFault(int code) {
  return code == FPE_INTOVF || code == FPE_FLTOVF || code == FPE_FLTINV || code == FPE_FLTUND ||
         code == FPE_FLTRES;
}

// A divide or overflow fault, or a SIGFPE sent by a process (counted as a divide fault): the
// report for the line of the latest line check, then the end. Async-signal-safe throughout.
void onNumericFault(int, siginfo_t* info, void*) {
  const std::uint16_t code = isOverflowFault(info->si_code) ? Overflow : DivisionByZero;
  std::uint8_t line = 0;
  if (const Runtime* rt = faultRuntime.load())
    line = *static_cast<const volatile std::uint8_t*>(&rt->lifetime.currentLine);
  char report[ReportCapacity];
  writeAllToStandardOutput(report, composeReport(code, line, report));
  restoreTerminal();
  removeCaptureTemporaries();
  _exit(0);
}

bool isMachineFault(int signal, const siginfo_t* info) {
  return (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL) && info->si_code > 0;
}

// The terminal is given back, then the signal takes the course it had before: a fault of the
// machine repeats when its instruction runs again; any other signal is raised anew and
// delivered when this handler returns.
void onEndingSignal(int signal, siginfo_t* info, void*) {
  restoreTerminal();
  removeCaptureTemporaries();
  sigaction(signal, &previousActions[signal], nullptr);
  if (!isMachineFault(signal, info)) raise(signal);
}

// Installs the handler once, for the whole process; a signal that is ignored stays ignored.
void install(int signal, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  const bool ours = (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == handler;
  if (ours || ignored(signal)) return;
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, &previousActions[signal]);
}

void installEndingHandlers() {
  for (const int signal : EndingSignals) install(signal, onEndingSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal, onEndingSignal);
}

void snapshotTerminal() {
  terminalAtStart.saved =
      isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &terminalAtStart.settings) == 0;
}

// The terminal on fd is the foreground of another process group: this one runs in the
// background, where the terminal is not its to set.
bool inBackground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group > 0 && group != getpgrp();
}

// SIGCONT, and the return from a stop: the terminal keyboard takes its terminal again, in the
// foreground only.
void retakeTerminal() {
  std::lock_guard lock(takenTerminal.mutex);
  if (takenTerminal.taken && !inBackground(takenTerminal.fd))
    tcsetattr(takenTerminal.fd, TCSANOW, &takenTerminal.program);
}

// SIGTSTP: the terminal given back, then the stop of the signal's default action (raised on
// this thread, the only one where it is unblocked for the moment), so that the shell sees the
// job stopped by SIGTSTP. Where the default action discards it (an orphaned process group) the
// process goes on at once.
void stopAsAsked() {
  {
    std::lock_guard lock(takenTerminal.mutex);
    if (takenTerminal.taken && !inBackground(takenTerminal.fd))
      tcsetattr(takenTerminal.fd, TCSANOW, &takenTerminal.given);
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_kill(pthread_self(), SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until continued
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  retakeTerminal();
}

}  // namespace

void takeOverSignals() {
  snapshotTerminal();
  install(SIGFPE, onNumericFault);
  installEndingHandlers();
  // Blocked last: once the requests are seen held, the handlers are in place too.
  const sigset_t taken = takenSignals();
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  const sigset_t untaken = answeredButNotTaken();
  pthread_sigmask(SIG_UNBLOCK, &untaken, nullptr);
}

void restoreTerminal() {
  if (!terminalAtStart.saved) return;
  termios now;
  if (tcgetattr(STDIN_FILENO, &now) == 0 && sameSettings(now, terminalAtStart.settings)) return;
  // With SIGTTOU blocked, a background process may set the terminal instead of being stopped.
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &terminalAtStart.settings);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void endAtOnce() {
  restoreTerminal();
  removeCaptureTemporaries();
  _exit(reportUnwrittenCaptures() ? 1 : 0);
}

void requestEndFromHost() {
  const int fd = hostEndRequests.load();
  if (fd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

bool takeTerminal(int fd, const termios& given, const termios& program) {
  std::lock_guard lock(takenTerminal.mutex);
  if (tcsetattr(fd, TCSANOW, &program) != 0) return false;
  takenTerminal.taken = true;
  takenTerminal.fd = fd;
  takenTerminal.given = given;
  takenTerminal.program = program;
  return true;
}

void releaseTerminal(int fd) {
  std::lock_guard lock(takenTerminal.mutex);
  if (!takenTerminal.taken || takenTerminal.fd != fd) return;
  takenTerminal.taken = false;
  tcsetattr(fd, TCSANOW, &takenTerminal.given);
}

SignalHandling::SignalHandling(bool interruptBreaks) : interruptBreaks_(interruptBreaks) {
  takeOverSignals();
  const sigset_t taken = takenSignals();
  std::signal(SIGPIPE, SIG_IGN);
  signalFd_ = signalfd(-1, &taken, SFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  hostEndRequests.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

SignalHandling::~SignalHandling() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  faultRuntime.store(nullptr);
  if (signalFd_ >= 0) ::close(signalFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
  const int endRequests = hostEndRequests.exchange(-1);
  if (endRequests >= 0) ::close(endRequests);
  restoreTerminal();
}

void SignalHandling::attach(Runtime& rt) {
  {
    std::lock_guard lock(mutex_);
    runtime_ = &rt;
  }
  faultRuntime.store(&rt);
  if (signalFd_ >= 0 && stopFd_ >= 0 && !thread_.joinable())
    thread_ = std::thread([this] { takeSignals(); });
}

void SignalHandling::detach() {
  std::lock_guard lock(mutex_);
  runtime_ = nullptr;
}

void SignalHandling::take(int signal) {
  if (signal == SIGTSTP) return stopAsAsked();
  if (signal == SIGCONT) return retakeTerminal();
  std::lock_guard lock(mutex_);
  if (runtime_ == nullptr) endAtOnce();
  if (signal == SIGINT && interruptBreaks_) {
    requestBreak(*runtime_);
  } else if (!requestOrderlyEnd(*runtime_)) {
    endAtOnce();
  }
}

void SignalHandling::takeEndRequest() {
  std::uint64_t count;
  [[maybe_unused]] const ssize_t got = ::read(hostEndRequests.load(), &count, sizeof count);
  take(SIGHUP);
}

void SignalHandling::takeSignals() {
  pollfd sources[3] = {
      {signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {hostEndRequests.load(), POLLIN, 0}};
  for (;;) {
    if (::poll(sources, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (sources[1].revents != 0) return;
    if (sources[2].revents != 0) takeEndRequest();
    if (sources[0].revents == 0) continue;
    signalfd_siginfo info;
    if (::read(signalFd_, &info, sizeof info) == sizeof info)
      take(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace veltra::host
