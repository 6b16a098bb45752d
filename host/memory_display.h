// The in-memory display of --headless: the screen lives in the run time's record only.
#pragma once

#include "runtime/ports.h"

namespace veltra::host {

class MemoryDisplay final : public Display {
 public:
  bool openGraphics() override { return true; }
  void present(const Screen&, Moment) override {}
  void closeGraphics(const Screen&) override {}
};

}  // namespace veltra::host
