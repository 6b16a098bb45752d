// A keyboard on which no key is ever typed: the polls find nothing, and a wait ends the
// program in order, since nothing could ever answer it (as the end of redirected input does).
#pragma once

#include "runtime/errors.h"
#include "runtime/ports.h"

namespace veltra::host {

class NoKeys final : public KeySource {
 public:
  bool takeKey(KeyRecord&) override { return false; }
  KeyRecord waitForKey() override { endProgram(); }
  void discardAll() override {}
};

}  // namespace veltra::host
