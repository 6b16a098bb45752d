// The run time's short delays: the program thread sleeps.
#pragma once

#include "runtime/ports.h"

namespace veltra::host {

class ThreadDelay final : public Delay {
 public:
  void pause(std::chrono::milliseconds duration) override;
};

}  // namespace veltra::host
