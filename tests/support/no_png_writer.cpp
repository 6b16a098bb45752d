// The screenshot writer of a build without libpng (the aarch64 cross build): a picture check
// that fails prints its hash, but no picture can be written.
#include <cstdio>

#include "host/capture/png_writer.h"

namespace veltra::host {

bool writeScreenshotPng(const Screen&, const std::string& path) {
  std::fprintf(stderr, "no PNG in this build: %s not written\n", path.c_str());
  return false;
}

}  // namespace veltra::host
