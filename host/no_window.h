// A display where no window can be had: the switch to graphics mode fails, and one line on
// standard error says why, which DISPLAY was in force, and that --headless needs none.
#pragma once

#include <string>
#include <utility>

#include "runtime/ports.h"

namespace veltra::host {

// The line, for any display that found it cannot open its window.
void reportNoWindow(const std::string& reason);

class NoWindow final : public Display {
 public:
  explicit NoWindow(std::string reason) : reason_(std::move(reason)) {}
  bool openGraphics() override {
    reportNoWindow(reason_);
    return false;
  }
  void present(const Screen&, Moment) override {}
  void closeGraphics(const Screen&) override {}

 private:
  std::string reason_;
};

}  // namespace veltra::host
