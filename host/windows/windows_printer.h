// DOS handle 4, the standard printer, on Windows: the file or device named by the environment
// entry VELTRA_PRINTER, else the first parallel port, LPT1.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/ports.h"

namespace veltra::host {

// The run-time error of a failed open or write of the printer (the critical-error table), from
// the system's error code: out of paper or a full disk 27 "Out of paper"; a timeout or a busy
// device 24 "Device timeout"; no such device, file or folder, or a device not ready 68 "Device
// unavailable"; access denied, a write-protected medium or a file another program holds 70
// "Permission denied"; anything else 57 "Device I/O error".
std::uint16_t printerErrorOf(unsigned long error);

// The printer's name: VELTRA_PRINTER when set and not empty, else LPT1.
std::string printerPathFromEnvironment(const char* const* environment);

// Opened for appending on the first write. A device (LPT1, PRN, COM1, \\.\...) must exist: a
// missing one is "Device unavailable"; a file that does not exist is created. The printer stays
// open to the end.
class WindowsPrinter final : public Printer {
 public:
  explicit WindowsPrinter(std::string path) : path_(std::move(path)) {}
  ~WindowsPrinter() override;
  WindowsPrinter(const WindowsPrinter&) = delete;
  WindowsPrinter& operator=(const WindowsPrinter&) = delete;

  std::uint16_t write(const std::uint8_t* bytes, std::size_t count) override;

 private:
  unsigned long open();  // 0, or the system's error code

  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace veltra::host
