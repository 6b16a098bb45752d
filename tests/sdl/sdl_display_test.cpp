// The window display's protocol between the program thread and the main thread, on SDL's dummy
// video driver (a window that shows nothing).
#if VELTRA_WITH_SDL

#include "host/sdl/sdl_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace veltra::host {
namespace {

// Sets an environment variable for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, old_.c_str(), 1);
    }
  }

 private:
  const char* name_;
  std::string old_;
};

struct Outcome {
  bool opened = false;
  std::string reason;
};

// A program thread that opens the window, hands over frames and a key-wait picture and gives
// the display back, while this thread runs the main loop; returns once both are done.
Outcome runProgramAgainst(WindowSettings settings, int frames) {
  Outcome outcome;
  SdlDisplay display(
      settings, nullptr, [] {}, [] {});
  std::thread program([&] {
    auto screen = std::make_unique<Screen>();
    outcome.opened = display.openGraphics();
    if (!outcome.opened) outcome.reason = display.unavailableReason();
    for (int i = 0; i < frames; ++i) {
      screen->pixels[i % ScreenHeight][i % ScreenWidth] = static_cast<std::uint8_t>(i % 16);
      display.present(*screen, Display::Moment::Frame);
    }
    display.present(*screen, Display::Moment::KeyWait);
    display.closeGraphics(*screen);
    display.programFinished();
  });
  display.runMainLoop();
  program.join();
  return outcome;
}

TEST(SdlDisplay, PacedAndUnpacedFramesReachTheWindowAndItClosesWithTheProgram) {
  const ScopedVariable driver("SDL_VIDEODRIVER", "dummy");
  for (const bool paced : {true, false}) {
    WindowSettings settings;
    settings.paced = paced;
    settings.scale = 1;
    const Outcome outcome = runProgramAgainst(settings, 30);
    EXPECT_TRUE(outcome.opened) << "paced " << paced << ": " << outcome.reason;
  }
}

// Waits (at most 10 s) until the desktop's screen saver is allowed or kept off, as wanted.
bool screenSaverBecomes(bool allowed) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((SDL_IsScreenSaverEnabled() == SDL_TRUE) != allowed) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The desktop's screen saver may start over the window, not in full screen; Alt+Enter, which
// toggles full screen, takes the screen saver with it.
TEST(SdlDisplay, TheScreenSaverIsAllowedWhileWindowedAndKeptOffInFullScreen) {
  const ScopedVariable driver("SDL_VIDEODRIVER", "dummy");
  for (const bool fullScreen : {false, true}) {
    WindowSettings settings;
    settings.scale = 1;
    settings.fullScreen = fullScreen;
    SdlDisplay display(
        settings, nullptr, [] {}, [] {});
    bool opened = false, atStart = false, afterToggle = false, afterSecondToggle = false;
    std::thread program([&] {
      auto screen = std::make_unique<Screen>();
      opened = display.openGraphics();
      if (opened) {
        atStart = screenSaverBecomes(!fullScreen);
        SDL_Event altEnter{};
        altEnter.type = SDL_KEYDOWN;
        altEnter.key.keysym.scancode = SDL_SCANCODE_RETURN;
        altEnter.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&altEnter);
        afterToggle = screenSaverBecomes(fullScreen);
        SDL_PushEvent(&altEnter);
        afterSecondToggle = screenSaverBecomes(!fullScreen);
        display.closeGraphics(*screen);
      }
      display.programFinished();
    });
    display.runMainLoop();
    program.join();
    ASSERT_TRUE(opened) << display.unavailableReason();
    EXPECT_TRUE(atStart) << "full screen " << fullScreen;
    EXPECT_TRUE(afterToggle) << "full screen " << fullScreen << ", after Alt+Enter";
    EXPECT_TRUE(afterSecondToggle) << "full screen " << fullScreen << ", after Alt+Enter twice";
  }
}

TEST(SdlDisplay, WithoutADisplayServerTheWindowFailsWithAReason) {
  const ScopedVariable driver("SDL_VIDEODRIVER", nullptr);
  const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", nullptr);
  const ScopedVariable display("DISPLAY", ":99.7");
  // No bus to launch: the message bus library that SDL's video starts would fork a child for
  // one, which in the sanitizer build can deadlock beside the program's thread.
  const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltra-bus");
  const Outcome outcome = runProgramAgainst(WindowSettings{}, 3);
  EXPECT_FALSE(outcome.opened);
  EXPECT_FALSE(outcome.reason.empty());
}

}  // namespace
}  // namespace veltra::host

#endif
