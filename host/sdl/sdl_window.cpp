#include "host/sdl/sdl_window.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>

#include "host/key_buffer.h"
#include "host/no_keys.h"
#include "host/no_window.h"
#ifdef _WIN32
#include "host/windows/console_control.h"
#include "host/windows/console_keys.h"
#else
#include "host/posix/signals.h"
#include "host/posix/terminal_keys.h"
#endif
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_x11_errors.h"
#include "runtime/runtime.h"

namespace veltra::host {

namespace {

#ifdef _WIN32
using TerminalKeys = ConsoleKeys;  // the keys of a console
#endif

// The BIOS buffer the program reads: the window's, or the fallback's once no window could be
// had. It changes on the program thread; the close button and the signals read it from theirs.
class SwitchableKeys final : public KeySource {
 public:
  explicit SwitchableKeys(KeySource& initial) : active_(&initial) {}
  void switchTo(KeySource& keys) { active_.store(&keys); }

  bool takeKey(KeyRecord& key) override { return active_.load()->takeKey(key); }
  KeyRecord waitForKey() override { return active_.load()->waitForKey(); }
  void discardAll() override { active_.load()->discardAll(); }
  void requestEnd() override { active_.load()->requestEnd(); }

 private:
  std::atomic<KeySource*> active_;
};

// Opens the window; without one, says why and lets noWindow choose the keys.
class WindowOrFallback final : public Display {
 public:
  WindowOrFallback(SdlDisplay& window, std::function<void()> noWindow)
      : window_(window), noWindow_(std::move(noWindow)) {}
  bool openGraphics() override {
    if (window_.openGraphics()) return true;
    reportNoWindow(window_.unavailableReason());
    noWindow_();
    return false;
  }
  void present(const Screen& screen, Moment moment) override { window_.present(screen, moment); }
  void closeGraphics(const Screen& screen) override { window_.closeGraphics(screen); }

 private:
  SdlDisplay& window_;
  std::function<void()> noWindow_;
};

void reportDisplayLoss() {
  const char* how = displayLoss() == DisplayLoss::WindowDestroyed
                        ? "the window was destroyed from outside"
                        : "the connection to the display server broke";
  std::fprintf(stderr, "veltra: %s; the program ends as if its window were closed\n", how);
}

}  // namespace

struct SdlWindowHost::Parts {
  Runtime& rt;
  const bool keysFromWindow;
  const KeysWithoutWindow fallback;
  KeyBuffer windowKeys;
  SwitchableKeys keys{windowKeys};
  SdlKeyboard keyboard{rt.keyboard, windowKeys};
  SdlDisplay sdl;
  WindowOrFallback front;
  std::unique_ptr<TerminalKeys> terminalKeys;
  NoKeys noKeys;

  Parts(Runtime& runtime, WindowSettings settings, bool windowKeysUsed,
        KeysWithoutWindow keysWithoutWindow)
      : rt(runtime),
        keysFromWindow(windowKeysUsed),
        fallback(keysWithoutWindow),
        sdl(
            settings, windowKeysUsed ? &keyboard : nullptr, [this] { closeButton(); },
            [this] { displayLost(); }),
        front(sdl, [this] {
          if (keysFromWindow) useFallbackKeys();
        }) {}

  // The window's close button asks for the orderly end; a second press while the program is
  // ending ends the process at once.
  void closeButton() {
    if (!requestOrderlyEnd(rt)) endAtOnce();
  }

  // The display went away: the orderly end, as the close button asks for it. An end already
  // under way goes on as it is.
  void displayLost() {
    reportDisplayLoss();
    requestOrderlyEnd(rt);
  }

  void useFallbackKeys() {
    if (fallback == KeysWithoutWindow::None) {
      keys.switchTo(noKeys);
      return;
    }
    terminalKeys = std::make_unique<TerminalKeys>(rt.keyboard);
    keys.switchTo(terminalKeys->buffer());
  }

  int run(const std::function<int()>& program) {
    int code = 0;
    std::thread programThread([&] {
      code = program();
      sdl.programFinished();
    });
    sdl.runMainLoop();
    programThread.join();
    return code;
  }
};

SdlWindowHost::SdlWindowHost(Runtime& rt, WindowSettings settings, bool keysFromWindow,
                             KeysWithoutWindow fallback)
    : parts_(std::make_unique<Parts>(rt, settings, keysFromWindow, fallback)) {}

SdlWindowHost::~SdlWindowHost() = default;

Display& SdlWindowHost::display() {
  return parts_->front;
}

KeySource* SdlWindowHost::keys() {
  return parts_->keysFromWindow ? &parts_->keys : nullptr;
}

int SdlWindowHost::run(const std::function<int()>& program) {
  return parts_->run(program);
}

}  // namespace veltra::host
