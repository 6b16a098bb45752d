// The objects of a plan: the display with its wrappers (rate limit, captures), the keyboard,
// the console, the clock, the printer and the delay, wired into a run time's host.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/plan.h"

namespace veltra {
struct Runtime;
}

namespace veltra::app {

class BuiltHost {
 public:
  // Makes what plan names and points rt.host at it; rt must outlive this object. Threads of
  // the host (the terminal's reader) start here, so the signals must be taken over before.
  // When the display cannot be had (the X window handed over), failure() says why and nothing
  // else is made: the host cannot run.
  BuiltHost(const Plan& plan, Runtime& rt, char** environment);
  ~BuiltHost();
  BuiltHost(const BuiltHost&) = delete;
  BuiltHost& operator=(const BuiltHost&) = delete;

  // Runs program to its end and returns what it returned: on this thread, or, in a window, on
  // a thread of its own while this one (the main thread) runs the window.
  int run(const std::function<int()>& program);

  // Empty when the host can run; else one line, the window and why it cannot be had.
  const std::string& failure() const;

  // After the run.
  bool captureFailed() const;
  bool inputEmptyAtFirstRead() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace veltra::app
