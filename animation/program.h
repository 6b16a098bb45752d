// The program: its 30 lines over global state.
#pragma once

#include <array>
#include <cstdint>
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

// The program's 30 lines, in order. Each begins with lineCheck(rt, number), the one point at
// which a pending break takes effect, so this table is behaviour; the work follows the check.
struct ProgramLine {
  std::uint8_t number;
  std::string_view work;
};
inline constexpr std::array<ProgramLine, 30> ProgramLines = {{
    {1, "none"},
    {2, "switch to graphics mode 12"},
    {3, "seed the generator from the clock"},
    {4, "start-up loop head: elementIndex = 1, loop test"},
    {5, "radius(elementIndex) = draw * 200 + 300"},
    {6, "start-up loop end: elementIndex + 1, loop test"},
    {7, "none"},
    {8, "frame loop head: elementIndex = 1, loop test"},
    {9, "element step: phase + 0.0003"},
    {10, "element step: phase back to 0 above 12.56"},
    {11, "element step: cosTerm"},
    {12, "element step: sinTerm"},
    {13, "element step: colour 9 above 80"},
    {14, "element step: colour 4 between 45 and 80"},
    {15, "element step: colour 1 below 45"},
    {16, "element step: radius - 3"},
    {17, "element step: pointX"},
    {18, "element step: pointY"},
    {19, "element step: distance test and respawn"},
    {20, "element step: erase the old segment"},
    {21, "element step: draw the new segment"},
    {22, "element step: the draw link"},
    {23, "element step: prevShownX"},
    {24, "element step: prevShownY"},
    {25, "element step: shownX"},
    {26, "element step: shownY"},
    {27, "frame loop end: elementIndex + 1, loop test"},
    {28, "keyText = pollKey"},
    {29, "empty keyText: the next frame, at line 8"},
    {30, "keyText \"?\": colour 4, the credit line, one key"},
}};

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
