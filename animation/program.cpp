#include "animation/program.h"

#include "runtime/runtime.h"

namespace veltra {
namespace {

// The test of both counting loops: the loop is left once the counter is greater than 90.
template <class X>
bool countingLoopDone(Single elementIndex) {
  return compareValues(X(elementIndex), X(ElementCount)) == numeric::Comparison::Greater;
}

template <class X>
Single nextCount(Single elementIndex) {
  using Finite = numeric::FiniteSingle<X>;  // no result check needed (numeric_finite.h)
  return storeSingle(Finite(elementIndex) + Finite(Single{1}));
}

}  // namespace

template <class X>
void runProgramWith(Runtime& rt, ProgramState& p) {
  lineCheck(rt, 1);

  lineCheck(rt, 2);
  setGraphicsMode(rt, GraphicsModeNumber);

  // The clock's Single is widened exactly to the double that seeds the generator.
  lineCheck(rt, 3);
  seedRandom(rt.random, static_cast<double>(secondsSinceMidnight(*rt.host.clock)));

  // Lines 4 to 6, the start-up loop: 90 starting radii from 300 to 500, one draw each,
  // draw * 200 + 300 rounded once when stored.
  lineCheck(rt, 4);
  p.elementIndex = 1;
  if (!countingLoopDone<X>(p.elementIndex)) {
    do {
      lineCheck(rt, 5);
      element(p.spiral.radius, p.elementIndex) =
          storeSingle(X(nextRandom(rt.random)) * X(RadiusSpread) + X(StartRadiusBase));
      lineCheck(rt, 6);
      p.elementIndex = nextCount<X>(p.elementIndex);
    } while (!countingLoopDone<X>(p.elementIndex));
  }

  lineCheck(rt, 7);

  for (;;) {
    // Line 8, head of the frame loop; lines 9 to 26 are the element step; line 27 its end.
    lineCheck(rt, 8);
    p.elementIndex = 1;
    if (!countingLoopDone<X>(p.elementIndex)) {
      do {
        stepElement<X>(rt, p);
        lineCheck(rt, 27);
        p.elementIndex = nextCount<X>(p.elementIndex);
      } while (!countingLoopDone<X>(p.elementIndex));
    }

    lineCheck(rt, 28);
    p.keyText = pollKey(rt);

    lineCheck(rt, 29);
    if (p.keyText == "") continue;
    break;
  }

  // Line 30: the credit path; no line check between its operations, none after it.
  lineCheck(rt, 30);
  if (p.keyText == CreditKey) {
    setForegroundColour(rt, {roundToInt16(X(CreditColour))});
    printLine(rt, CreditText);
    p.answerText = waitKey(rt, 1, KeyboardSourceMarker);
  }
  endProgram();
}

void runProgram(Runtime& rt, ProgramState& program) {
#ifdef VELTRA_HAS_X87
  if (rt.numeric.engine == NumericEngine::Hardware)
    runProgramWith<numeric::x87::Extended>(rt, program);
#endif
  runProgramWith<numeric::soft::Extended>(rt, program);
}

#ifdef VELTRA_HAS_X87
template void runProgramWith<numeric::x87::Extended>(Runtime&, ProgramState&);
#endif
template void runProgramWith<numeric::soft::Extended>(Runtime&, ProgramState&);

}  // namespace veltra
