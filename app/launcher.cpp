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
// Nothing else is done here: no descriptor is opened (a closed standard descriptor stays closed
// for the program to see) and no disposition is changed (an ignored signal stays ignored).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

// The program's path, into path: relative to the folder of this file (wherever the
// installation was put), or, where /proc cannot tell, where it was installed.
void findProgram(char (&path)[PATH_MAX]) {
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  const std::size_t relative = sizeof VELTRA_PROGRAM_RELATIVE;  // with its terminating zero
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    std::size_t end = static_cast<std::size_t>(length);
    while (end > 0 && path[end - 1] != '/') --end;
    if (end > 0 && end + relative <= sizeof path) {
      std::memcpy(path + end, VELTRA_PROGRAM_RELATIVE, relative);
      return;
    }
  }
  std::memcpy(path, VELTRA_PROGRAM_FALLBACK, sizeof VELTRA_PROGRAM_FALLBACK);
}

void writeError(const char* const (&parts)[5]) {
  for (const char* part : parts) {
    const ssize_t ignored = write(STDERR_FILENO, part, std::strlen(part));
    static_cast<void>(ignored);
  }
}

}  // namespace

int main(int, char** argv) {
  blockAnsweredSignals();
  char program[PATH_MAX];
  findProgram(program);
  execv(program, argv);
  const int cause = errno;
  writeError({"veltra: cannot start ", program, ": ", std::strerror(cause), "\n"});
  return cause == ENOENT ? 127 : 126;
}
