// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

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

// Waits for a condition that another thread brings about: true as soon as it holds, false after
// ten seconds without it.
inline bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace veltra::testing
