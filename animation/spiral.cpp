#include "animation/spiral.h"

#include "animation/program.h"
#include "runtime/numeric_angles.h"
#include "runtime/runtime.h"

namespace veltra {

using numeric::Comparison;

template <class X>
void stepElement(Runtime& rt, ProgramState& program) {
  SpiralState& s = program.spiral;
  const Single i = program.elementIndex;
  // Sums, differences and products of two Singles need no result check, their comparisons are
  // the host's, and their powers need only the tests that Singles can need (numeric_finite.h).
  using Finite = numeric::FiniteSingle<X>;

  // Step 1, line 9: the phase advances.
  lineCheck(rt, 9);
  s.phase = storeSingle(Finite(s.phase) + Finite(PhaseStep));

  // Step 2, line 10: set back to 0, not by 12.56, and used at once.
  lineCheck(rt, 10);
  if (compareValues(Finite(s.phase), Finite(PhaseLimit)) == Comparison::Greater) s.phase = 0;

  // Steps 3 and 4, lines 11 and 12: the angle i / 5 + phase stays Extended; each step
  // computes it afresh and rounds only the cosine or sine when it is stored. The angles of the
  // element steps are a run, the next one with the next element and the phase advanced, which
  // the numeric unit may work out ahead (numeric_angles.h).
  lineCheck(rt, 11);
  const numeric::SteppedAngle<X> angle{i, AngleDivisor, s.phase, PhaseStep, ElementCount};
  element(s.cosTerm, i) = storeSingle(cosine(angle));
  lineCheck(rt, 12);
  element(s.sinTerm, i) = storeSingle(sine(angle));

  // Steps 5 to 7, lines 13 to 15: three separate band tests. Elements 45 and 80 meet none of
  // them and keep the colour of the element before: intended.
  lineCheck(rt, 13);
  if (compareValues(Finite(i), Finite(UpperBandLimit)) == Comparison::Greater)
    s.colour = HighBandColour;
  lineCheck(rt, 14);
  {
    // Both relations are evaluated, then combined.
    const bool aboveLower = compareValues(Finite(i), Finite(LowerBandLimit)) == Comparison::Greater;
    const bool belowUpper = compareValues(Finite(i), Finite(UpperBandLimit)) == Comparison::Less;
    if (aboveLower & belowUpper) s.colour = MidBandColour;
  }
  lineCheck(rt, 15);
  if (compareValues(Finite(i), Finite(LowerBandLimit)) == Comparison::Less)
    s.colour = LowBandColour;

  // Step 8, line 16: the radius shrinks before the point is computed.
  lineCheck(rt, 16);
  element(s.radius, i) = storeSingle(Finite(element(s.radius, i)) - Finite(ShrinkStep));

  // Steps 9 and 10, lines 17 and 18: the new point.
  lineCheck(rt, 17);
  s.pointX = storeSingle(Finite(element(s.radius, i)) * Finite(element(s.cosTerm, i)));
  lineCheck(rt, 18);
  s.pointY = storeSingle(Finite(element(s.radius, i)) * Finite(element(s.sinTerm, i)));

  // Step 11, line 19: the distance is never stored; both powers, their sum and the root stay
  // Extended. A respawned radius shows only in the next frame: this frame draws the inner point.
  lineCheck(rt, 19);
  {
    // pointX ^ 2, then pointY ^ 2: each the power it is alone, worked out side by side.
    const auto [squareX, squareY] =
        powers(Finite(s.pointX), Finite(s.pointY), Finite(DistanceExponent));
    const X distance = squareRoot(squareX + squareY);
    if (compareValues(distance, X(RespawnDistance)) == Comparison::Less)
      element(s.radius, i) =
          storeSingle(X(nextRandom(rt.random)) * X(RadiusSpread) + X(RespawnRadiusBase));
  }

  // Step 12, line 20: erase the segment this element drew one frame ago, from the stored
  // points in the same order, so it covers exactly the pixels of that draw. Where a segment
  // still on the screen crosses it, the erase cuts a gap: intended.
  lineCheck(rt, 20);
  {
    const Single firstX = storeSingle(Finite(element(s.shownX, i)) + Finite(CentreX));
    const Single firstY = storeSingle(Finite(element(s.shownY, i)) + Finite(CentreY));
    const Single secondX = storeSingle(Finite(s.prevShownX) + Finite(CentreX));
    const Single secondY = storeSingle(Finite(s.prevShownY) + Finite(CentreY));
    drawLine(rt.graphics, firstX, firstY, secondX, secondY, EraseColour, SolidPattern, PlainLine);
  }

  // Step 13, line 21: draw the new segment to the new point of the element before.
  lineCheck(rt, 21);
  {
    const Single firstX = storeSingle(Finite(s.pointX) + Finite(CentreX));
    const Single firstY = storeSingle(Finite(s.pointY) + Finite(CentreY));
    const Single secondX = storeSingle(Finite(s.prevPointX) + Finite(CentreX));
    const Single secondY = storeSingle(Finite(s.prevPointY) + Finite(CentreY));
    const std::int16_t colour = numeric::roundToInt16(s.colour);
    drawLine(rt.graphics, firstX, firstY, secondX, secondY, colour, SolidPattern, PlainLine);
  }

  // Steps 14 to 18, lines 22 to 26: hand the points on to the next element. The old shown
  // point goes into the erase link before the new one is recorded.
  lineCheck(rt, 22);
  s.prevPointX = s.pointX;
  s.prevPointY = s.pointY;
  lineCheck(rt, 23);
  s.prevShownX = element(s.shownX, i);
  lineCheck(rt, 24);
  s.prevShownY = element(s.shownY, i);
  lineCheck(rt, 25);
  element(s.shownX, i) = s.pointX;
  lineCheck(rt, 26);
  element(s.shownY, i) = s.pointY;
}

#ifdef VELTRA_HAS_X87
template void stepElement<numeric::x87::Extended>(Runtime&, ProgramState&);
#endif
template void stepElement<numeric::soft::Extended>(Runtime&, ProgramState&);

}  // namespace veltra
