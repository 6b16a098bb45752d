// The window host and the pacing options: the SDL display and keyboard on the main thread, the
// program on a thread of its own, and the frame-rate limit of --fps.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/options.h"
#include "runtime/ports.h"

namespace veltra {
struct Runtime;
}

namespace veltra::app {

// --fps N: at most N frames a second. A frame's present first sleeps until its turn on a steady
// clock; a frame that comes late starts the count afresh rather than hurrying the next ones.
class FrameRateLimit final : public host::Display {
 public:
  FrameRateLimit(host::Display& inner, int framesPerSecond);

  bool openGraphics() override { return inner_.openGraphics(); }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override { inner_.closeGraphics(screen); }

 private:
  host::Display& inner_;
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_{};
};

// Where the program's pictures go: the in-memory screen (--headless) or the window, with the
// pacing the options ask for.
class Presentation {
 public:
  // The window's keys reach rt's keyboard hook and buffer unless keys come from a script
  // (--frames). When no window can be had, keys come from the terminal instead, as they do
  // headless, if inputIsTerminal.
  Presentation(const Options& options, Runtime& rt, bool inputIsTerminal);
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  host::Display& display();
  // The window's BIOS buffer; null headless or with a keyboard script.
  host::KeySource* windowKeys();

  // Runs program to its end and returns what it returned. In a window the program runs on a
  // thread of its own and this thread, which must be the main thread, runs the window.
  int run(const std::function<int()>& program);

 private:
  struct Window;
  std::unique_ptr<Window> window_;
  std::unique_ptr<host::Display> memory_;
  std::unique_ptr<FrameRateLimit> limit_;
  host::Display* display_ = nullptr;
};

}  // namespace veltra::app
