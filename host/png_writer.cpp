// Placeholder (to be replaced by the libpng writer).
#include "host/png_writer.h"

namespace veltra::host {
bool writeScreenshotPng(const Screen&, const std::string&) { return false; }
}  // namespace veltra::host
