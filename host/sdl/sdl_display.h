// The display in a window: SDL2 on the main thread, the program on a thread of its own.
//
// SDL wants its events and its rendering on the main thread, which therefore runs runMainLoop:
// it opens the window when the program switches to graphics mode, pumps the events (keys into
// the keyboard hook and the BIOS buffer, the close button), shows the latest complete picture
// and closes the window when the program gives the display back.
//
// The program thread hands over complete pictures only, through a FrameHandoff: the screen as
// it stands at a poll (a frame) and just before a key wait. Paced (the default), a frame's
// present returns once the main thread has taken it for its next refresh; unpaced, the program
// copies a picture only when the main thread has asked for one. The main thread never sleeps
// inside SDL: while nothing is to be shown it waits on the hand-off, which a new picture or a
// close request ends at once, and looks at the window's events at least every few
// milliseconds. So no wake-up ever goes through the display server.
//
// Where the refresh does not wait for the vertical blank, the loop sleeps out the rest of the
// refresh period itself, so a paced window never spins. The renderers are in
// host/sdl_renderer.h.
//
// The desktop's screen saver may start while the window is windowed; in full screen it is kept
// off (SDL_DisableScreenSaver), as a video player keeps it.
//
// Losing the display (host/sdl_x11_errors.h) ends the window as its close button does: the
// onDisplayLost callback runs on the main thread, the window stops taking pictures (so the
// program never waits for one to be shown) and SDL's video is not touched again.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/picture/frame_handoff.h"
#include "host/saver_input.h"
#include "host/sdl/sdl_renderer.h"
#include "runtime/ports.h"

namespace veltra::host {

class SdlKeyboard;

struct WindowSettings {
  bool paced = true;        // a frame waits for the display's refresh
  int scale = 0;            // window size in multiples of 640x480; 0: the largest that fits
  bool fullScreen = false;  // desktop full screen from the start
  // SDL's video drivers to try, in order ("wayland,x11"); empty: SDL's own order.
  std::string videoDrivers;
  // A screen saver: a full-screen window on every display, no cursor, and a key, a click or
  // pointer motion beyond a few pixels (or onto another display's window) asks for the end (as
  // the close button does); Alt+Enter is a key like any other.
  bool saver = false;
};

class SdlDisplay final : public Display {
 public:
  // keyboard may be null (keys from a script): the window's keys are then ignored. onClose runs
  // on the main thread when the window's close button is pressed, onDisplayLost when the
  // window's display goes away.
  SdlDisplay(WindowSettings settings, SdlKeyboard* keyboard, std::function<void()> onClose,
             std::function<void()> onDisplayLost);
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Program thread. openGraphics waits for the main thread to open the window: false when SDL's
  // video or the window cannot be had (unavailableReason then says why).
  bool openGraphics() override;
  void present(const Screen& screen, Moment moment) override;
  // Hands the final picture over and waits until the window has closed.
  void closeGraphics(const Screen& screen) override;
  // The program thread's last act: the main loop returns once the window is gone.
  void programFinished();
  // After a failed openGraphics: SDL's or the environment's reason, in a few words.
  const std::string& unavailableReason() const { return unavailableReason_; }

  // Main thread: until programFinished.
  void runMainLoop();

 private:
  enum class WindowState : std::uint8_t { Closed, OpenRequested, Open, CloseRequested };

  // The saver's window on a display after the first, full screen there.
  struct MonitorWindow {
    SDL_Window* window = nullptr;
    std::unique_ptr<SdlRenderer> renderer;
  };

  // Main thread.
  void saverInput(const SDL_Event& event);
  void endSaver();
  bool openWindow();
  bool createWindow();
  bool createMonitorWindows();
  SDL_Window* createSaverWindow(int display);
  void uploadShown();
  void invalidateAll();
  void closeWindow();
  void runWindow();
  void handleEvent(const SDL_Event& event, bool& repaint);
  void refresh();
  void followFullScreen();
  bool windowShouldClose();
  bool displayGone() const;

  WindowSettings settings_;
  SdlKeyboard* keyboard_;
  std::function<void()> onClose_;
  std::function<void()> onDisplayLost_;
  SaverInput saverInput_;
  bool saverEnded_ = false;  // the saver's input asked for the end already
  FrameHandoff handoff_;

  std::mutex mutex_;
  std::condition_variable changed_;  // any change of the fields below
  WindowState state_ = WindowState::Closed;
  bool openResult_ = false;
  bool programFinished_ = false;
  bool windowUsable_ = false;  // program thread: the window is open and takes pictures
  std::string unavailableReason_;
  int scaleReducedFrom_ = 0;  // the --scale asked for, when it did not fit

  // Owned by the main thread.
  SDL_Window* window_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
  std::vector<MonitorWindow> monitorWindows_;  // the saver's, on the other displays
  std::chrono::steady_clock::duration refreshPeriod_{};
  std::chrono::steady_clock::time_point lastRefresh_{};
};

}  // namespace veltra::host
