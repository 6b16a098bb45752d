// veltra: the spiral animation.
#include <cstdio>
#include <string>

#include "app/options.h"
#include "app/session.h"
#include "host/process_start.h"

extern char** environ;

int main(int argc, char** argv) {
  veltra::host::startProcess();
  std::string error;
  const auto options = veltra::app::parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "veltra: %s\n%s", error.c_str(), veltra::app::UsageText);
    return 2;
  }
  if (options->help) {
    std::fputs(veltra::app::UsageText, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("veltra %s\n", VELTRA_VERSION);
    return 0;
  }
  return veltra::app::runSession(*options, environ);
}
