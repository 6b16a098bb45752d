#include "host/capture_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veltra::host {

// A capture can be written when a temporary file beside it can be created.
bool checkCaptureTarget(const std::string& path, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = "not a file name: '" + path + "'";
    return false;
  }
  const std::string probe = path + ".probe-" + std::to_string(getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create '" + path + "': " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace veltra::host
