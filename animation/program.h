// The program: its 30 lines over global state.
#pragma once

#include <string>
#include <string_view>

#include "animation/spiral.h"
#include "runtime/keyboard.h"

namespace veltra {

struct Runtime;

// The program's record: zero or empty when runProgram begins.
struct ProgramState {
  Single elementIndex = 0;  // counter of both counting loops; only 1 to 91 after its start
  KeyText keyText{};        // text of the last poll
  std::string answerText;   // text of the key read on the credit path
  SpiralState spiral{};
};

inline constexpr std::int16_t GraphicsModeNumber = 12;
inline constexpr Single ElementCount = 90;
inline constexpr Single StartRadiusBase = 300;
inline constexpr std::string_view CreditKey = "?";
inline constexpr Single CreditColour = 4;
inline constexpr std::string_view CreditText = "Sia programa parase Zubreviontakis";

// The program, with the numeric engine chosen at start-up. Does not return: it ends through
// endProgram (or a break or a run-time error), which unwinds to runToEnd.
[[noreturn]] void runProgram(Runtime& rt, ProgramState& program);

// The same with a given engine's Extended type.
template <class X>
[[noreturn]] void runProgramWith(Runtime& rt, ProgramState& program);

}  // namespace veltra
