// The run time: one plain record per service, and the host it stands on. A test builds a fresh
// Runtime for each case.
#pragma once

#include "runtime/graphics.h"
#include "runtime/keyboard.h"
#include "runtime/lifetime.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/random.h"
#include "runtime/text.h"

namespace veltra {

struct Runtime {
  host::Host host;
  NumericState numeric;
  GraphicsState graphics;
  TextState text;
  KeyboardState keyboard;
  RandomState random;
  LifetimeState lifetime;
};

inline void lineCheck(Runtime& rt, std::uint8_t line) {
  rt.lifetime.currentLine = line;
  if (rt.keyboard.eventPending.load(std::memory_order_relaxed) != 0) [[unlikely]]
    serviceLineCheck(rt);
}

}  // namespace veltra
