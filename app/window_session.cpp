/*
 * Builds the chain of displays a program draws through and decides which thread runs it.
 * Presentation picks an in-memory, SDL or stub display, wraps it in FrameRateLimit when a frame
 * rate is given, and hands out the outermost one. With a window, the program gets a second thread
 * while the calling thread stays in the SDL loop; both reach the keys through an atomic pointer.
 * If the window cannot open, that pointer may move to the terminal's keys.
 */
#include "app/window_session.h"

#include <atomic>
#include <thread>

#if VELTRA_WITH_SDL
#include "host/key_buffer.h"
#include "host/sdl_display.h"
#include "host/sdl_keys.h"
#include "host/signals.h"
#include "host/terminal_keys.h"
#endif
#include "host/memory_display.h"
#include "runtime/runtime.h"

namespace veltra::app {

FrameRateLimit::FrameRateLimit(host::Display& inner, int framesPerSecond)
    : inner_(inner),
      period_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / framesPerSecond))) {}

void FrameRateLimit::present(const Screen& screen, Moment moment) {
  if (moment == Moment::Frame) {
    const auto now = std::chrono::steady_clock::now();
    if (next_ > now) {
      std::this_thread::sleep_until(next_);
      // Steps from the planned time, not the wake-up: at 50 frames a second, a frame due at 100 ms
      // that wakes at 101 still sets the next turn to 120.
      next_ += period_;
    } else {
      // A frame due at 100 ms but arriving at 107 sets the next turn to 127.
      next_ = now + period_;
    }
  }
  inner_.present(screen, moment);
}

#if VELTRA_WITH_SDL

namespace {

// The BIOS buffer the program reads: the window's, or the terminal's once no window could be
// had. It changes on the program thread; the close button and the signals read it from theirs.
class SwitchableKeys final : public host::KeySource {
 public:
  explicit SwitchableKeys(host::KeySource& initial) : active_(&initial) {}
  void switchTo(host::KeySource& keys) { active_.store(&keys); }

  // The pointer is loaded on each call, so a switch takes effect from the next call.
  bool takeKey(host::KeyRecord& key) override { return active_.load()->takeKey(key); }
  host::KeyRecord waitForKey() override { return active_.load()->waitForKey(); }
  void discardAll() override { active_.load()->discardAll(); }
  void requestEnd() override { active_.load()->requestEnd(); }

 private:
  std::atomic<host::KeySource*> active_;
};

// Opens the window; without one, the keys come from the terminal as they do headless.
class WindowOrTerminal final : public host::Display {
 public:
  WindowOrTerminal(host::Display& window, std::function<void()> noWindow)
      : window_(window), noWindow_(std::move(noWindow)) {}
  bool openGraphics() override {
    if (window_.openGraphics()) return true;
    // Runs before the false return, so any switch of keys is done when the caller learns there is
    // no window.
    noWindow_();
    return false;
  }
  void present(const Screen& screen, Moment moment) override { window_.present(screen, moment); }
  void closeGraphics(const Screen& screen) override { window_.closeGraphics(screen); }

 private:
  host::Display& window_;
  std::function<void()> noWindow_;
};

host::WindowSettings windowSettings(const Options& options) {
  host::WindowSettings settings;
  // A positive fps turns the window's own pacing off because FrameRateLimit does the waiting;
  // unpaced does not cancel that limit.
  settings.paced = !options.unpaced && options.fps == 0;
  settings.scale = options.scale;
  settings.fullScreen = options.fullscreen;
  return settings;
}

}  // namespace

struct Presentation::Window {
  Runtime& rt;
  const bool keysFromWindow;
  // Declaration order matters: keys and keyboard refer to windowKeys, sdl to keyboard and front to
  // sdl, so each is built after what it uses.
  host::KeyBuffer windowKeys;
  SwitchableKeys keys{windowKeys};
  host::SdlKeyboard keyboard{rt.keyboard, windowKeys};
  host::SdlDisplay sdl;
  WindowOrTerminal front;
  std::unique_ptr<host::TerminalKeys> terminalKeys;

  Window(const Options& options, Runtime& runtime, bool windowKeysUsed, bool inputIsTerminal)
      : rt(runtime),
        keysFromWindow(windowKeysUsed),
        sdl(windowSettings(options), windowKeysUsed ? &keyboard : nullptr,
            [this] { closeButton(); }),
        front(sdl, [this, inputIsTerminal] {
          if (keysFromWindow && inputIsTerminal) useTerminalKeys();
        }) {}

  // The window's close button asks for the orderly end; a second press while the program is
  // ending ends the process at once.
  void closeButton() {
    if (!requestOrderlyEnd(rt)) host::endAtOnce();
  }

  void useTerminalKeys() {
    terminalKeys = std::make_unique<host::TerminalKeys>(rt.keyboard);
    keys.switchTo(terminalKeys->buffer());
  }

  int run(const std::function<int()>& program) {
    int code = 0;
    std::thread programThread([&] {
      // An exception must not escape program, since on this thread it would terminate the process.
      code = program();
      sdl.programFinished();
    });
    sdl.runMainLoop();
    // The join also makes the write to code visible to this thread.
    programThread.join();
    return code;
  }
};

#else

struct Presentation::Window {};

// Built without SDL: no window can be had.
class NoWindow final : public host::Display {
 public:
  bool openGraphics() override { return false; }
  void present(const Screen&, Moment) override {}
  void closeGraphics(const Screen&) override {}
};

#endif

Presentation::Presentation(const Options& options, Runtime& rt, bool inputIsTerminal) {
  host::Display* shown = nullptr;
  if (options.headless) {
    memory_ = std::make_unique<host::MemoryDisplay>();
    shown = memory_.get();
  } else {
#if VELTRA_WITH_SDL
    window_ = std::make_unique<Window>(options, rt, options.frames == 0, inputIsTerminal);
    shown = &window_->front;
#else
    static_cast<void>(rt);
    static_cast<void>(inputIsTerminal);
    memory_ = std::make_unique<NoWindow>();
    shown = memory_.get();
#endif
  }
  // The limit refers to shown, so limit_ is declared after its owners and destroyed before them.
  if (options.fps > 0) limit_ = std::make_unique<FrameRateLimit>(*shown, options.fps);
  display_ = limit_ ? static_cast<host::Display*>(limit_.get()) : shown;
}

// Defined here because unique_ptr needs the complete Window to delete it.
Presentation::~Presentation() = default;

host::Display& Presentation::display() {
  return *display_;
}

host::KeySource* Presentation::windowKeys() {
#if VELTRA_WITH_SDL
  // Hands out the switchable source rather than windowKeys, so a caller holding it follows a later
  // move to the terminal.
  if (window_ && window_->keysFromWindow) return &window_->keys;
#endif
  return nullptr;
}

int Presentation::run(const std::function<int()>& program) {
#if VELTRA_WITH_SDL
  if (window_) return window_->run(program);
#endif
  return program();
}

}  // namespace veltra::app
