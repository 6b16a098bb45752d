// The spiral's 90 elements: the state of the ring and the element step.
#pragma once

#include <array>
#include <cstddef>

#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/numeric_finite.h"

namespace veltra {

struct Runtime;
struct ProgramState;

inline constexpr int ElementSlots = 91;  // indices 0 to 90; elements use 1 to 90

// The spiral's record, in storage order; every number a Single, zero at start.
struct SpiralState {
  std::array<Single, ElementSlots> shownX{}, shownY{};  // the point the latest step drew
  std::array<Single, ElementSlots> radius{};
  std::array<Single, ElementSlots> cosTerm{}, sinTerm{};
  Single phase = 0;
  Single colour = 0;  // kept from element to element and from frame to frame
  Single pointX = 0, pointY = 0;
  Single prevShownX = 0, prevShownY = 0;  // the erase link: old point of the element before
  Single prevPointX = 0, prevPointY = 0;  // the draw link: new point of the element before
};

// Constants of the element step (Singles, but for the two 16-bit line arguments).
inline constexpr Single PhaseStep = 0.0003f;  // bits 0x399D4952
inline constexpr Single PhaseLimit = 12.56f;  // bits 0x4148F5C3
inline constexpr Single AngleDivisor = 5;
inline constexpr Single UpperBandLimit = 80;
inline constexpr Single LowerBandLimit = 45;
inline constexpr Single HighBandColour = 9;
inline constexpr Single MidBandColour = 4;
inline constexpr Single LowBandColour = 1;
inline constexpr Single ShrinkStep = 3;
inline constexpr Single DistanceExponent = 2;
inline constexpr Single RespawnDistance = 30;
inline constexpr Single RadiusSpread = 200;
inline constexpr Single RespawnRadiusBase = 100;
inline constexpr Single CentreX = 290;
inline constexpr Single CentreY = 200;
inline constexpr std::int16_t EraseColour = 0;
inline constexpr std::uint16_t SolidPattern = 0xFFFF;
inline constexpr std::int16_t PlainLine = 0;

// An array access: the element number is converted to a 16-bit index and checked against the
// bounds 0 to 90 ("Subscript out of range").
inline Single& element(std::array<Single, ElementSlots>& array, Single number) {
  // The same integer and the same error as roundToInt16(X(number)) under either engine.
  const std::int16_t index = numeric::roundToInt16(number);
  if (index < 0 || index >= ElementSlots) [[unlikely]]
    raiseError(SubscriptOutOfRange);
  return array[static_cast<std::size_t>(index)];
}

// One element's work for one frame, program lines 9 to 26, for element elementIndex.
// X is the Extended type of the numeric engine in use.
template <class X>
void stepElement(Runtime& rt, ProgramState& program);

}  // namespace veltra
