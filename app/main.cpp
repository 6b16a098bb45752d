// veltra: the spiral animation.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/option_table.h"
#include "app/options.h"
#include "app/session.h"
#include "host/posix/process_start.h"

extern char** environ;

namespace {

// Writes text to standard output and makes sure that it got there: a full disk or a closed pipe
// is a failure with a line on standard error, as with any other command-line tool.
int writeOut(const std::string& text, const char* what) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (written) return 0;
  const int cause = errno;
  std::fprintf(stderr, "veltra: cannot write the %s to standard output: %s\n", what,
               cause != 0 ? std::strerror(cause) : "write error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  veltra::host::startProcess();
  std::string error;
  const auto options = veltra::app::parseOptions(argc, argv, error);
  if (!options) {
    // The fault in one line, and where the rest is, as GNU tools say it.
    std::fprintf(stderr, "veltra: %s\nTry 'veltra --help' for more information.\n", error.c_str());
    return 2;
  }
  if (options->help) return writeOut(veltra::app::usageText(), "help text");
  if (options->version) return writeOut("veltra " VELTRA_VERSION "\n", "version");
  return veltra::app::runSession(*options, environ);
}
