// Sines and cosines of a run of angles, each call's angle the next of the run: the numeric unit
// can work the next ones out ahead of their calls.
#pragma once

#include "runtime/numeric.h"
#include "runtime/numeric_finite.h"

namespace veltra::numeric {

// The angle index / divisor + phase (Extended, the quotient and the sum rounded to 64 bits) of
// one call of a run, in which the next call's angle has the index after this one (counting 1
// to `count`, then 1 again) and the phase advanced by `step`, the sum rounded to a Single: the
// element steps' angles. Sine and cosine of it are those of the angle, worked out afresh for
// each call with the operations' own checks. An engine that works sines and cosines out ahead
// (worksSineAndCosineAhead: the hardware engine) is also handed the next two angles of the run
// with the sine of this one (the last call for an angle: its cosine comes first), every other
// angle, and works them out side by side before their calls. A run the caller leaves (another
// phase, as where the caller sets it back) costs that work and changes nothing, as the engine
// keeps results by the exact angle; and handing over raises nothing.
template <class X>
struct SteppedAngle {
  Single index, divisor, phase, step, count;

  [[gnu::always_inline]] X value() const { return X(index) / X(divisor) + X(phase); }

  // The next call's angle as the run goes on. Formed without checks: it only hands work over,
  // and an index or a phase that is not finite hands nothing over (handOverSineAndCosine).
  // The sums are those of two Singles, rounded once (numeric_finite.h).
  [[gnu::always_inline]] SteppedAngle next() const {
    using Finite = FiniteSingle<X>;
    const Single nextIndex =
        index < count ? (Finite(index) + Finite(Single{1})).rounded() : Single{1};
    return {nextIndex, divisor, (Finite(phase) + Finite(step)).rounded(), step, count};
  }
};

// Inlined into the caller, as the plain sine and cosine are: the divisor, a constant there,
// divides by its reciprocal in the software engine.
template <class X>
[[gnu::always_inline]] inline X cosine(const SteppedAngle<X>& angle) {
  return cosine(angle.value());
}

template <class X>
[[gnu::always_inline]] inline X sine(const SteppedAngle<X>& angle) {
  const X x = angle.value();
  const X result = sine(x);
  if constexpr (worksSineAndCosineAhead<X>) {
    // Once for every two angles: not where x is the first of the two worked out together, whose
    // second is the next angle.
    if (!isFirstOfTwoAhead(x)) {
      const SteppedAngle following = angle.next();
      const Single divisor = angle.divisor;
      const SteppedAngle afterThat = following.next();
      handOverSineAndCosine(x, {following.index, divisor, following.phase},
                            {afterThat.index, divisor, afterThat.phase});
    }
  }
  return result;
}

}  // namespace veltra::numeric
