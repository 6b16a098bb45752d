// Program lifetime: start-up, the line check at the head of every program line, the three ends
// (orderly, break, run-time error), the error report and the exit prompt.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "runtime/errors.h"
#include "runtime/keyboard.h"

namespace veltra {

struct Runtime;

inline constexpr char ModuleName[] = "VELTRA  ";  // 8 bytes: the name and two blanks
inline constexpr std::uint8_t FirstNumberedLine = 4;  // program line 4 bears line number 5
inline constexpr std::uint16_t LineNumberOfFirstNumberedLine = 5;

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
  // The start screen, given back at the end.
  std::uint8_t startMode = 3, startColumns = 80, startRows = 25;
  // An orderly end asked for from outside the program (a signal, the window's close button);
  // taken at the next line check, or at once inside a key wait.
  std::atomic<bool> endRequested{false};
};

// The line check: the one place where a keyboard request takes effect. With nothing pending it
// costs a store and one plain load.
void serviceLineCheck(Runtime& rt);
inline void lineCheck(Runtime& rt, std::uint8_t line);  // defined in runtime.h

// Asks for the orderly end from another thread (or the host's signal thread).
void requestOrderlyEnd(Runtime& rt);

// The end after a break taken at a line check: the type-ahead is discarded, "*Break*" written.
[[noreturn]] void breakEnd(Runtime& rt);

// The program entry of the animation, run between start-up and the end.
using ProgramEntry = std::function<void(Runtime&)>;

// The process: startupSequence, then the program, then, whichever way it ends, the report or
// message due and exitProgram. Returns the exit code (0 on every end of the program).
int runToEnd(Runtime& rt, std::span<const char* const> environment, const ProgramEntry& program);

}  // namespace veltra

