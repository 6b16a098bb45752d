#include "host/posix/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>

#include "runtime/errors.h"

namespace veltra::host {

namespace {

constexpr std::string_view DefaultPrinterPath = "/dev/lp0";
constexpr std::string_view PrinterVariable = "VELTRA_PRINTER=";

// Waits for a device that is not ready are cut into slices of this length, so that a device
// whose poll always says "ready" (the parallel port) does not spin.
constexpr std::chrono::milliseconds WaitSlice{10};

using SteadyClock = std::chrono::steady_clock;

bool isDevicePath(std::string_view path) {
  return path.starts_with("/dev/");
}

void sleepFor(std::chrono::milliseconds time) {
  const timespec span{0, static_cast<long>(time.count()) * 1'000'000L};
  nanosleep(&span, nullptr);
}

}  // namespace

std::uint16_t printerErrorOf(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOSPC:
      return OutOfPaper;
    case ETIMEDOUT:
    case EAGAIN:
    case EBUSY:
      return DeviceTimeout;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return DeviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS:
      return PermissionDenied;
    default:
      return DeviceIoError;
  }
}

std::string printerPathFromEnvironment(const char* const* environment) {
  for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with(PrinterVariable) && entry.size() > PrinterVariable.size())
      return std::string(entry.substr(PrinterVariable.size()));
  }
  return std::string(DefaultPrinterPath);
}

DevicePrinter::~DevicePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

int DevicePrinter::open() {
  // Never blocks: O_NONBLOCK makes a FIFO without a reader fail with ENXIO instead of waiting
  // for one, and a device that is not ready fail instead of hanging. Device files are never
  // created; a plain file named by the user is, as appending to a file does.
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!isDevicePath(path_)) flags |= O_CREAT;
  for (;;) {
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int DevicePrinter::writeAll(const std::uint8_t* bytes, std::size_t count) {
  const auto deadline = SteadyClock::now() + timeout_;
  bool readyButRefused = false;
  while (count > 0) {
    const ssize_t written = ::write(fd_, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
      readyButRefused = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return errno;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    const auto slice = std::min(left, WaitSlice);
    if (readyButRefused) {
      sleepFor(slice);
      readyButRefused = false;
      continue;
    }
    pollfd device{fd_, POLLOUT, 0};
    readyButRefused = ::poll(&device, 1, static_cast<int>(slice.count())) > 0;
  }
  return 0;
}

std::uint16_t DevicePrinter::write(const std::uint8_t* bytes, std::size_t count) {
  if (fd_ < 0) {
    if (const int error = open(); error != 0) return printerErrorOf(error);
  }
  return printerErrorOf(writeAll(bytes, count));
}

}  // namespace veltra::host
