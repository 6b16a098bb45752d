// Run-time errors and the three ends of the program.
//
// No operation of the run time returns an error. A service that fails calls raiseError, which
// never returns: it unwinds to the entry point of the program thread (lifetime.cpp), where the
// report is written and exitProgram runs. endProgram and breakEnd unwind the same way. Nothing
// else catches ProgramEnd.
#pragma once

#include <cstdint>

namespace veltra {

// Run-time error numbers.
enum ErrorNumber : std::uint16_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  SubscriptOutOfRange = 9,
  DivisionByZero = 11,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  DeviceIoError = 57,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
};

// The message of run-time error n is message number ErrorMessageBase + n.
inline constexpr std::uint16_t ErrorMessageBase = 0x1000;
constexpr std::uint16_t errorMessageNumber(ErrorNumber n) {
  return static_cast<std::uint16_t>(ErrorMessageBase + n);
}

// errorCode values that are not run-time errors: each is its own message number.
inline constexpr std::uint16_t BreakCode = 0x800D;
inline constexpr std::uint16_t RequiresDosCode = 0x9800;
inline constexpr std::uint16_t MemoryArenaErrorCode = 0x9803;
inline constexpr std::uint16_t FarHeapCorruptCode = 0x9804;

enum class EndKind : std::uint8_t {
  Orderly,  // endProgram, end of redirected input, an end asked for from outside
  Break,    // breakEnd: "*Break*" has been written
  Error,    // raiseError: the report is still to be written
};

// The unwinding object of the three ends. Thrown only by the functions below.
struct ProgramEnd {
  EndKind kind;
  std::uint16_t errorCode;  // the run-time error for EndKind::Error, else 0 or BreakCode
};

// Ends the program with run-time error n; the report names the current program line.
[[noreturn]] void raiseError(std::uint16_t n);

// The orderly end: no message, exit code 0.
[[noreturn]] void endProgram();

}  // namespace veltra
