// Program lifetime: start-up, the line check at the head of every program line, the three ends
// (orderly, break, run-time error), the error report and the exit prompt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "runtime/errors.h"
#include "runtime/keyboard.h"

namespace veltra {

struct Runtime;

inline constexpr char ModuleName[] = "VELTRA  ";      // 8 bytes: the name and two blanks
inline constexpr std::uint8_t FirstNumberedLine = 4;  // program line 4 bears line number 5
inline constexpr std::uint16_t LineNumberOfFirstNumberedLine = 5;

// errorCode values from which on the report leaves out parts of the location.
inline constexpr std::uint16_t NoLocationLineCode = 0x9400;  // no " in ..." part
inline constexpr std::uint16_t StartupFailureCode = 0x9800;  // message only, no prompt

// The screen found at start, given back at the end (the mode numbering is the graphics unit's).
struct StartScreen {
  std::uint8_t mode = 0;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
};

// Sees every line check while installed with observeLineChecks (a trace of the program's lines;
// the tests of its line table). While one is installed every line check takes the slow path, so
// the check costs nothing more without one.
struct LineCheckObserver {
  virtual void lineChecked(Runtime& rt, std::uint8_t line) = 0;

 protected:
  ~LineCheckObserver() = default;
};

// What start-up has taken over by now; every end gives back exactly these.
struct TakenOver {
  bool numerics = false;     // initNumerics ran: releaseNumerics is due
  bool startScreen = false;  // the start screen is recorded
};

// The lifetime record.
struct LifetimeState {
  std::uint16_t errorCode = 0;
  bool breakPending = false;
  bool paused = false;
  bool printerEcho = false;
  bool inputRedirected = false;
  bool outputRedirected = false;
  std::uint8_t currentLine = 0;  // program line of the latest line check: the failure point
  bool screenUsed = false;       // the mode switch ran: the start screen is given back
  StartScreen startScreen{};
  TakenOver takenOver{};
  // An orderly end asked for from outside the program (a signal, the window's close button);
  // taken at the next line check, or at once inside a key wait.
  std::atomic<bool> endRequested{false};
  LineCheckObserver* lineObserver = nullptr;  // installed by observeLineChecks
};

// The line check: the one place where a keyboard request takes effect. With nothing pending it
// costs a store and one relaxed load; serviceLineCheck takes the requests in order (printer
// echo toggle, pause toggle, break), holds the program while paused without using the CPU, and
// ends it through breakEnd when a break was taken.
void serviceLineCheck(Runtime& rt);
inline void lineCheck(Runtime& rt, std::uint8_t line);  // defined in runtime.h

// On the program's thread: `observer` sees every line check from the next one on, until another
// (or none, nullptr) is installed.
void observeLineChecks(Runtime& rt, LineCheckObserver* observer);

// Asks for the orderly end from another thread (a signal, the window's close button): taken at
// the next line check, or at once inside a key wait. Returns false when an end had been asked
// for already: the caller should then end the process at once.
bool requestOrderlyEnd(Runtime& rt);

// A break asked for from outside the keyboard (SIGINT): the same request as a Ctrl+Break press,
// through the keyboard hook (so while paused it only resumes, as Ctrl+Break does).
void requestBreak(Runtime& rt);

// The end after a break taken at a line check: the type-ahead is discarded, "*Break*" written.
[[noreturn]] void breakEnd(Runtime& rt);

// The printer echo of one character of text output, while printerEcho is on: a carriage return
// is followed by a line feed. A failure of the printer raises its run-time error.
void echoToPrinter(Runtime& rt, std::uint8_t byte);

// The error report of errorCode `code` raised at program line `line`, from its leading CR LF to
// its closing CR LF. Plain code only (no allocation, no library call), so that a fault handler
// may compose the same report.
inline constexpr std::size_t ReportCapacity = 128;
std::size_t composeReport(std::uint16_t code, std::uint8_t line,
                          std::span<char, ReportCapacity> out);

// The program entry of the animation, run between start-up and the end.
using ProgramEntry = std::function<void(Runtime&)>;

// The process: startupSequence, then the program, then, whichever way it ends, the report or
// message due and exitProgram. Returns the exit code (0 on every end of the program).
int runToEnd(Runtime& rt, std::span<const char* const> environment, const ProgramEntry& program);

}  // namespace veltra
