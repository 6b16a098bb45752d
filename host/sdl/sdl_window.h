// The window host: the SDL display and its keyboard on the main thread, the program on a thread
// of its own, and what takes the window's place when none can be had.
//
// The window's keys reach the run time's keyboard hook and a BIOS buffer of their own. When no
// window can be had, one line on standard error says why, the switch to graphics mode fails as
// the program expects of a PC without the adapter, and the keys come from the fallback the
// wiring chose: the terminal (as headless), or none at all, so that the exit prompt's wait
// ends rather than waiting for a key that no one can type.
#pragma once

#include <functional>
#include <memory>

#include "host/sdl/sdl_display.h"
#include "runtime/ports.h"

namespace veltra {
struct Runtime;
}

namespace veltra::host {

enum class KeysWithoutWindow : std::uint8_t { Terminal, None };

class SdlWindowHost {
 public:
  // keysFromWindow: the window's keys are the program's keyboard (false: a script types them,
  // and the window's keys are ignored).
  SdlWindowHost(Runtime& rt, WindowSettings settings, bool keysFromWindow,
                KeysWithoutWindow fallback);
  ~SdlWindowHost();
  SdlWindowHost(const SdlWindowHost&) = delete;
  SdlWindowHost& operator=(const SdlWindowHost&) = delete;

  Display& display();
  // The keyboard the program reads: the window's buffer, then the fallback once no window could
  // be had. Null when the keys do not come from the window.
  KeySource* keys();

  // Runs program to its end and returns what it returned: the program on a thread of its own,
  // the window on this one, which must be the main thread.
  int run(const std::function<int()>& program);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace veltra::host
