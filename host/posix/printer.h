// DOS handle 4, the standard printer, on this host: the file or device named by the environment
// entry VELTRA_PRINTER, else /dev/lp0.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/ports.h"

namespace veltra::host {

// The run-time error of a failed open or write of the printer (the critical-error table):
// ENOSPC 27 "Out of paper"; ETIMEDOUT, EAGAIN, EBUSY 24 "Device timeout"; ENOENT, ENXIO, ENODEV
// 68 "Device unavailable"; EACCES, EPERM, EROFS 70 "Permission denied"; anything else 57
// "Device I/O error".
std::uint16_t printerErrorOf(int error);

// The printer's path: VELTRA_PRINTER when set and not empty, else /dev/lp0.
std::string printerPathFromEnvironment(const char* const* environment);

// Opened for appending on the first write, never waiting: the open does not block (a FIFO with
// no reader fails at once with ENXIO), and a write that cannot go on within the timeout fails
// with ETIMEDOUT. A path that does not exist is created as a plain file, except under /dev/,
// where a missing device is "Device unavailable". The device stays open to the end.
class DevicePrinter final : public Printer {
 public:
  static constexpr std::chrono::milliseconds DefaultTimeout{2000};

  explicit DevicePrinter(std::string path, std::chrono::milliseconds timeout = DefaultTimeout)
      : path_(std::move(path)), timeout_(timeout) {}
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  std::uint16_t write(const std::uint8_t* bytes, std::size_t count) override;

 private:
  int open();                                                  // 0, or the errno of the failure
  int writeAll(const std::uint8_t* bytes, std::size_t count);  // 0, or an errno

  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

}  // namespace veltra::host
