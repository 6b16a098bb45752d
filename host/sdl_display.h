// The display in a window: SDL2 on the main thread, the program on a thread of its own.
//
// SDL wants its events and its rendering on the main thread, which therefore runs runMainLoop:
// it opens the window when the program switches to graphics mode, pumps the events (keys into
// the keyboard hook and the BIOS buffer, the close button), shows the latest complete frame and
// closes the window when the program gives the display back.
//
// The program thread hands over complete pictures only: the screen as it stands at a poll (a
// frame) and just before a key wait. Three screen buffers pass between the threads: the program
// copies into its own, swaps it with the one waiting to be shown, and the main thread swaps that
// with the one it shows. Paced (the default), a frame's present returns once the main thread has
// taken it for its next refresh, so the program runs at the display's rate and every frame is
// shown. Unpaced, the main thread asks for a frame after each refresh and the program copies
// one only when asked; a frame nobody asked for costs one relaxed load.
//
// With a graphics processor the picture is an ARGB8888 streaming texture filled through a
// 16-entry table, logical size 640x480, scaled by whole pixels without smoothing, and the
// refresh is SDL_RenderPresent with vsync. Where rendering would be done by the processor
// (SDL's software renderer, or OpenGL on a software rasteriser as under a virtual X server),
// scaling the whole picture each refresh would cost a large share of a core; the window's own
// surface is then drawn instead, only where pixels changed, each as a whole-number block. Where
// the refresh does not wait for the vertical blank, the loop sleeps out the rest of the refresh
// period itself, so a paced window never spins.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "runtime/ports.h"

namespace veltra::host {

class SdlKeyboard;

struct WindowSettings {
  bool paced = true;        // a frame waits for the display's refresh
  int scale = 0;            // window size in multiples of 640x480; 0: the largest that fits
  bool fullScreen = false;  // desktop full screen from the start
};

class SdlDisplay final : public Display {
 public:
  // keyboard may be null (keys from a script): the window's keys are then ignored. onClose runs
  // on the main thread when the window's close button is pressed.
  SdlDisplay(WindowSettings settings, SdlKeyboard* keyboard, std::function<void()> onClose);
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Program thread. openGraphics waits for the main thread to open the window: false when SDL's
  // video or the window cannot be had.
  bool openGraphics() override;
  void present(const Screen& screen, Moment moment) override;
  // Hands the final picture over and waits until the window has closed.
  void closeGraphics(const Screen& screen) override;
  // The program thread's last act: the main loop returns once the window is gone.
  void programFinished();

  // Main thread: until programFinished.
  void runMainLoop();

 private:
  enum class WindowState : std::uint8_t { Closed, OpenRequested, Open, CloseRequested };

  // Main thread.
  bool openWindow();
  void closeWindow();
  void runWindow();
  void handleEvent(const SDL_Event& event, bool& repaint);
  bool takeLatestFrame();
  void upload(const Screen& screen);
  void refresh();
  bool prepareSurface();
  void drawOnSurface(const Screen& screen);
  bool windowShouldClose();

  // Program thread.
  void publish(const Screen& screen, bool wake = true);
  void wakeMainThread();

  WindowSettings settings_;
  SdlKeyboard* keyboard_;
  std::function<void()> onClose_;

  std::mutex mutex_;
  std::condition_variable changed_;  // any change of the fields below
  WindowState state_ = WindowState::Closed;
  bool openResult_ = false;
  bool programFinished_ = false;
  bool frameWaiting_ = false;  // the buffer waiting_ holds a picture not yet taken
  std::unique_ptr<Screen> buffers_[3];
  Screen* filling_;                       // the program thread's
  Screen* waiting_;                       // handed over, not yet taken
  Screen* shown_;                         // the main thread's
  std::atomic<bool> frameWanted_{false};  // unpaced: the main thread asks for the next frame
  std::atomic<bool> wakePending_{false};  // a wake-up event is in SDL's queue
  bool windowUsable_ = false;             // program thread: the window is open and takes frames

  // Owned by the main thread.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::uint32_t wakeEvent_ = 0;
  // Without a graphics processor: the window's surface, and the picture it shows.
  bool surfaceInUse_ = false;
  bool surfaceStale_ = true;     // to be cleared and drawn whole
  bool surfaceRedrawn_ = false;  // drawn whole since the last refresh
  SDL_Surface* surface_ = nullptr;
  std::unique_ptr<Screen> onSurface_;
  std::uint32_t surfaceColours_[16] = {};
  int scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  struct Span {
    int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
    int right = -1, bottom = -1;
    bool empty() const { return right < left; }
  } dirty_;  // screen pixels drawn since the last refresh
  std::uint32_t argb_[16] = {};
  std::chrono::steady_clock::duration refreshPeriod_{};
  std::chrono::steady_clock::time_point lastRefresh_{};
};

}  // namespace veltra::host
