// veltra: the command that starts the animation program.
//
// The animation program links the window system's libraries, and the dynamic loader takes
// several milliseconds to map them before the program's first instruction runs: a SIGTERM or
// SIGINT in that time would end the process with the signal's default action instead of the
// program's orderly end. This launcher is linked statically, so it runs at once; it blocks the
// signals the program answers (blocked signals stay pending across exec) and executes the
// program in the same process, with the same arguments and environment. The program takes the
// signals over and then receives whatever arrived in the meantime.
//
// The program is looked for beside this file first (where the installation puts it relative to
// this file's folder, wherever the installation was put), then where it was installed: a copy
// of this command in another folder starts the installed program.
//
// Nothing else is done here: no descriptor is opened (a closed standard descriptor stays closed
// for the program to see) and no disposition is changed (an ignored signal stays ignored).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// The signals whose effect on the program differs from their default action: the requests
// (SIGINT, SIGTERM, SIGHUP), the stop that gives the terminal back first (SIGTSTP), and the
// divide fault that is reported (SIGFPE).
void blockAnsweredSignals() {
  sigset_t answered;
  sigemptyset(&answered);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGFPE}) sigaddset(&answered, signal);
  sigprocmask(SIG_BLOCK, &answered, nullptr);
}

enum class Found : std::uint8_t { Beside, TooLong, Unknown };

// The program's path beside this file (relative to its folder, wherever the installation was
// put), into path. TooLong when that path does not fit in PATH_MAX, which no exec can take;
// Unknown where /proc cannot tell where this file is.
Found programBeside(char (&path)[PATH_MAX]) {
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) return errno == ENAMETOOLONG ? Found::TooLong : Found::Unknown;
  if (static_cast<std::size_t>(length) >= sizeof path) return Found::TooLong;
  std::size_t end = static_cast<std::size_t>(length);
  while (end > 0 && path[end - 1] != '/') --end;
  const std::size_t relative = sizeof VELTRA_PROGRAM_RELATIVE;  // with its terminating zero
  if (end == 0) return Found::Unknown;
  if (end + relative > sizeof path) return Found::TooLong;
  std::memcpy(path + end, VELTRA_PROGRAM_RELATIVE, relative);
  return Found::Beside;
}

void writeError(std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    const ssize_t ignored = write(STDERR_FILENO, part, std::strlen(part));
    static_cast<void>(ignored);
  }
}

// The shell's statuses: 127 for a command not found, 126 for one that cannot run.
int statusFor(int cause) {
  return cause == ENOENT ? 127 : 126;
}

}  // namespace

int main(int, char** argv) {
  blockAnsweredSignals();
  char beside[PATH_MAX];
  const Found found = programBeside(beside);
  if (found == Found::TooLong) {
    writeError(
        {"veltra: cannot start the program beside this command: its path is longer than "
         "the system's limit (PATH_MAX)\n"});
    return 126;
  }
  if (found == Found::Beside) {
    execv(beside, argv);
    const int cause = errno;
    // The program is there but does not start: that is the one to report. A copy of this
    // command in another folder has none beside it and starts the installed one.
    if (cause != ENOENT || access(beside, F_OK) == 0 ||
        std::strcmp(beside, VELTRA_PROGRAM_FALLBACK) == 0) {
      writeError({"veltra: cannot start ", beside, ": ", std::strerror(cause), "\n"});
      return statusFor(cause);
    }
  }
  execv(VELTRA_PROGRAM_FALLBACK, argv);
  const int cause = errno;
  if (found == Found::Beside)
    writeError({"veltra: cannot start ", beside, " nor ", VELTRA_PROGRAM_FALLBACK, ": ",
                std::strerror(cause), "\n"});
  else
    writeError(
        {"veltra: cannot start ", VELTRA_PROGRAM_FALLBACK, ": ", std::strerror(cause), "\n"});
  return statusFor(cause);
}
