// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace veltra::testing {

// The run-time error that call raises, or 0 when it returns.
template <class F>
std::uint16_t errorOf(F&& call) {
  try {
    call();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::Error);
    return end.errorCode;
  }
  return 0;
}

// Two Extended values of one engine with the same sign, exponent and significand.
template <class X>
bool sameBits(X a, X b) {
  return a.signExponent() == b.signExponent() && a.significand() == b.significand();
}

inline std::uint32_t bitsOf(Single s) {
  return std::bit_cast<std::uint32_t>(s);
}

}  // namespace veltra::testing
