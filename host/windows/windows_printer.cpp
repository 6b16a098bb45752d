/*
 * Sends the program's printer bytes to a device or file and turns system errors into run-time
 * error numbers. The path comes from the environment or the default. The first write opens it,
 * later writes reuse the handle, and the destructor closes it.
 */
#include "host/windows/windows_printer.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "runtime/errors.h"

namespace veltra::host {

namespace {

// The equals sign is part of the constant, so a longer name with the same beginning does not
// match.
constexpr std::string_view PrinterVariable = "VELTRA_PRINTER=";
constexpr std::string_view DefaultPrinterPath = "LPT1";

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// LPT1 to LPT9, COM1 to COM9, PRN, AUX and NUL, with or without a colon, and \\.\ names.
bool isDeviceName(const std::string& path) {
  if (path.starts_with("\\\\.\\")) return true;
  std::string name = upper(path);
  if (name.ends_with(":")) name.pop_back();
  if (name == "PRN" || name == "AUX" || name == "NUL") return true;
  // Exactly four characters once a colon is dropped: "lpt1:" matches as LPT1, while COM10 does
  // not.
  return name.size() == 4 && (name.starts_with("LPT") || name.starts_with("COM")) &&
         name[3] >= '1' && name[3] <= '9';
}

}  // namespace

std::uint16_t printerErrorOf(unsigned long error) {
  switch (error) {
    case ERROR_OUT_OF_PAPER:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return OutOfPaper;
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_BUSY:
    case ERROR_COUNTER_TIMEOUT:
      return DeviceTimeout;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
      return DeviceUnavailable;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return PermissionDenied;
    default:
      return DeviceIoError;
  }
}

std::string printerPathFromEnvironment(const char* const* environment) {
  for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e) {
    // Strictly longer, so an entry with an empty value is passed over and the default remains.
    // "veltra_printer=out.txt" gives "out.txt".
    const std::string_view entry(*e);
    // Windows' environment names are case-insensitive.
    if (entry.size() > PrinterVariable.size() &&
        upper(entry.substr(0, PrinterVariable.size())) == PrinterVariable)
      return std::string(entry.substr(PrinterVariable.size()));
  }
  return std::string(DefaultPrinterPath);
}

WindowsPrinter::~WindowsPrinter() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

unsigned long WindowsPrinter::open() {
  const bool device = isDeviceName(path_);
  // FILE_APPEND_DATA without general write access puts each write at the file's end, leaving
  // existing contents intact.
  const HANDLE handle = CreateFileA(
      path_.c_str(), device ? GENERIC_WRITE : FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, device ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  handle_ = handle;
  return 0;
}

std::uint16_t WindowsPrinter::write(const std::uint8_t* bytes, std::size_t count) {
  // A failed open leaves handle_ null, so the next write tries again.
  if (handle_ == nullptr) {
    if (const unsigned long error = open(); error != 0) return printerErrorOf(error);
  }
  // Goes out in pieces of at most 65536 bytes: 150000 become 65536, 65536 and 18928 if each is
  // taken whole. After a partial write the loop resumes at the first unwritten byte; on an error,
  // what was already written stays written.
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 0x10000));
    if (WriteFile(handle_, bytes, chunk, &written, nullptr) == 0)
      return printerErrorOf(GetLastError());
    // Success with nothing written would otherwise repeat forever, so it is reported as out of
    // paper.
    if (written == 0) return OutOfPaper;
    bytes += written;
    count -= written;
  }
  return 0;
}

}  // namespace veltra::host
