/*
 * Builds the one-line report from the caller's reason and the DISPLAY variable.
 */
#include "host/no_window.h"

#include <cstdio>
#include <cstdlib>

namespace veltra::host {

void reportNoWindow(const std::string& reason) {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as not set; the null test must precede the dereference.
  const std::string inForce = display != nullptr && *display != '\0'
                                  ? std::string("DISPLAY=") + display
                                  : std::string("DISPLAY is not set");
  std::fprintf(stderr, "veltra: no window (%s; %s); --headless runs without a display\n",
               reason.c_str(), inForce.c_str());
}

}  // namespace veltra::host
