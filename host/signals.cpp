#include "host/signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "runtime/runtime.h"

namespace veltra::host {

namespace {

// The process-wide records of the handlers: a signal handler has no other way to reach its
// data. Written before the handlers are installed, read only afterwards.
struct TerminalSnapshot {
  bool saved = false;
  termios settings{};
};
TerminalSnapshot terminalAtStart;
std::atomic<const Runtime*> faultRuntime{nullptr};

// The failures of the host whose previous course is kept, after the terminal is given back.
constexpr int HostFailureSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGQUIT};
struct sigaction previousActions[NSIG];

sigset_t takenSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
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
  _exit(0);
}

// The terminal is given back, then the signal takes the course it had before: a fault of the
// machine repeats when its instruction runs again; a signal sent by a process is raised anew
// and delivered when this handler returns.
void onHostFailure(int signal, siginfo_t* info, void*) {
  restoreTerminal();
  sigaction(signal, &previousActions[signal], nullptr);
  if (info->si_code <= 0) raise(signal);
}

// Installs the handler once, for the whole process; a signal that is ignored stays ignored.
void install(int signal, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  const bool ours = (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == handler;
  if (ours || ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) return;
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, &previousActions[signal]);
}

void snapshotTerminal() {
  terminalAtStart.saved =
      isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &terminalAtStart.settings) == 0;
}

}  // namespace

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
  _exit(0);
}

SignalHandling::SignalHandling(bool interruptBreaks) : interruptBreaks_(interruptBreaks) {
  snapshotTerminal();
  const sigset_t taken = takenSignals();
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  install(SIGFPE, onNumericFault);
  for (const int signal : HostFailureSignals) install(signal, onHostFailure);
  signalFd_ = signalfd(-1, &taken, SFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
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
  std::lock_guard lock(mutex_);
  if (runtime_ == nullptr) endAtOnce();
  if (signal == SIGINT && interruptBreaks_) {
    requestBreak(*runtime_);
  } else if (!requestOrderlyEnd(*runtime_)) {
    endAtOnce();
  }
}

void SignalHandling::takeSignals() {
  pollfd sources[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (::poll(sources, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (sources[1].revents != 0) return;
    signalfd_siginfo info;
    if (::read(signalFd_, &info, sizeof info) == sizeof info)
      take(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace veltra::host
