#include "host/sdl/sdl_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#ifndef _WIN32
#include "host/posix/quiet_stderr.h"
#endif
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_x11_errors.h"

namespace veltra::host {

namespace {

// The program's name first (what window lists and tests look for), then the keys that matter;
// plain ASCII, since X's older WM_NAME property carries the title as Latin-1.
constexpr char WindowTitle[] = "Veltra - Esc ends, ? credits, Alt+Enter full screen";
constexpr int FallbackRefreshRate = 60;  // Hz, when the display does not say
// While nothing is to be shown the main thread still looks at the window's events this often.
constexpr std::chrono::milliseconds IdleWait{10};

// A display whose bounds overlap no earlier display's. Displays that are X screens of their own
// all have their bounds at 0,0, and SDL makes every window on the first screen: a window for
// such a display would only cover the first display's window.
bool ownsItsBounds(int display) {
  SDL_Rect bounds, earlier;
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
  for (int other = 0; other < display; ++other)
    if (SDL_GetDisplayBounds(other, &earlier) == 0 && SDL_HasIntersection(&bounds, &earlier))
      return false;
  return true;
}

// The largest whole multiple of 640x480 that fits the desktop's usable area, at least 1.
int fittingScale(int displayIndex) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(displayIndex, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / ScreenWidth, usable.h / ScreenHeight));
}

// SDL falls back on drivers that show nothing when no display server answers; such a window
// counts only when asked for by name (SDL_VIDEODRIVER=dummy, for tests).
bool showsOnADisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested != nullptr && std::strstr(requested, driver) != nullptr;
}

// SDL's own log lines would reach the terminal; the host reports failures itself.
void ignoreSdlLog(void*, int, SDL_LogPriority, const char*) {}

std::string sdlError(const std::string& what) {
  const char* error = SDL_GetError();
  return what + (error != nullptr && *error != '\0' ? std::string(": ") + error : "");
}

}  // namespace

SdlDisplay::SdlDisplay(WindowSettings settings, SdlKeyboard* keyboard,
                       std::function<void()> onClose, std::function<void()> onDisplayLost)
    : settings_(settings),
      keyboard_(keyboard),
      onClose_(std::move(onClose)),
      onDisplayLost_(std::move(onDisplayLost)) {}

SdlDisplay::~SdlDisplay() {
  closeWindow();
  if (!displayGone() && SDL_WasInit(0) != 0) SDL_Quit();
}

// --- The program thread --------------------------------------------------------------------

bool SdlDisplay::openGraphics() {
  std::unique_lock lock(mutex_);
  if (state_ == WindowState::Open) return true;
  state_ = WindowState::OpenRequested;
  changed_.notify_all();
  changed_.wait(lock, [&] { return state_ != WindowState::OpenRequested; });
  windowUsable_ = openResult_;
  return openResult_;
}

void SdlDisplay::present(const Screen& screen, Moment moment) {
  if (!windowUsable_) return;
  if (moment == Moment::Frame && !settings_.paced) {
    // Unpaced: a copy only for the refresh that asked for one.
    if (handoff_.takeRequest()) handoff_.publish(screen);
    return;
  }
  handoff_.publish(screen);
  if (moment == Moment::Frame) handoff_.waitUntilTaken();
}

void SdlDisplay::closeGraphics(const Screen& screen) {
  if (!windowUsable_) return;
  handoff_.publish(screen);
  std::unique_lock lock(mutex_);
  if (state_ == WindowState::Open) state_ = WindowState::CloseRequested;
  handoff_.wake();
  changed_.wait(lock, [&] { return state_ == WindowState::Closed; });
  windowUsable_ = false;
}

void SdlDisplay::programFinished() {
  std::lock_guard lock(mutex_);
  programFinished_ = true;
  changed_.notify_all();
  handoff_.wake();
}

// --- The main thread -----------------------------------------------------------------------

void SdlDisplay::runMainLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return state_ == WindowState::OpenRequested || programFinished_; });
    if (state_ != WindowState::OpenRequested) return;
    lock.unlock();
    const bool opened = openWindow();
    lock.lock();
    openResult_ = opened;
    state_ = opened ? WindowState::Open : WindowState::Closed;
    changed_.notify_all();
    if (!opened) continue;
    lock.unlock();
    runWindow();
    closeWindow();
    lock.lock();
    state_ = WindowState::Closed;
    changed_.notify_all();
  }
}

bool SdlDisplay::openWindow() {
  if (displayGone()) {
    unavailableReason_ = "the display was lost";
    return false;
  }
  // Signals are the application's own; the picture is scaled by whole pixels, never smoothed.
  // The desktop's screen saver may start over a window (SDL would keep it off while the window
  // is open); full screen keeps it off, as a video player does (followFullScreen).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // A hint of the default priority: SDL_VIDEODRIVER, the user's own choice, still wins.
  if (!settings_.videoDrivers.empty())
    SDL_SetHint(SDL_HINT_VIDEODRIVER, settings_.videoDrivers.c_str());
#ifdef _WIN32
  // Whole pixels on a scaled Windows desktop too, not a picture stretched by the system.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  SDL_LogSetOutputFunction(ignoreSdlLog, nullptr);
  bool created = false;
  {
#ifndef _WIN32
    // (On Windows SDL writes its diagnostics to the debugger, not to standard error.)
    const QuietStandardError quiet;
#endif
    installX11ErrorHandlers();
    created = createWindow();
  }
  if (!created) {
    closeWindow();
    return false;
  }
  if (scaleReducedFrom_ != 0)
    std::fprintf(stderr,
                 "veltra: --scale %d does not fit the display; the window is %d times 640x480\n",
                 scaleReducedFrom_, fittingScale(0));

  SDL_DisplayMode mode;
  const int rate = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
                           mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : FallbackRefreshRate;
  refreshPeriod_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / rate));
  lastRefresh_ = std::chrono::steady_clock::now() - refreshPeriod_;
  followFullScreen();
  SDL_StartTextInput();
  if (settings_.saver) SDL_ShowCursor(SDL_DISABLE);
  uploadShown();  // black until the first frame
  handoff_.startTaking();
  return true;
}

// SDL's video, the window and its renderer; false, with the reason, when one cannot be had.
bool SdlDisplay::createWindow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    unavailableReason_ = sdlError("SDL's video did not start");
    return false;
  }
  if (!showsOnADisplay()) {
    unavailableReason_ = "no display server answered SDL";
    return false;
  }
  // A scale asked for that does not fit is reduced to the largest that does.
  const int fitting = fittingScale(0);
  const int scale = settings_.scale > 0 ? std::min(settings_.scale, fitting) : fitting;
  scaleReducedFrom_ = settings_.scale > scale ? settings_.scale : 0;
  std::uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (settings_.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = settings_.saver
                ? createSaverWindow(0)
                : SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   ScreenWidth * scale, ScreenHeight * scale, flags);
  if (window_ == nullptr) {
    unavailableReason_ = sdlError("no window");
    return false;
  }
  renderer_ = chooseRenderer(window_);
  if (renderer_ == nullptr) {
    unavailableReason_ = sdlError("no renderer for the window");
    return false;
  }
  // Only now: a renderer may have replaced the window's X window with one of its own kind.
  watchWindow(window_);
  return !settings_.saver || createMonitorWindows();
}

// The saver covers every display: besides the first window (on the first display), one
// full-screen window on each other display, each with a renderer of its own that scales and
// centres the picture for that display alone. Windows of their own rather than one borderless
// window over the union of the displays: a window manager makes each full-screen window cover
// its monitor, above that monitor's panels (EWMH full screen is one monitor's), where it would
// keep a plain borderless window below the panels or fit it to one monitor; without a window
// manager each window is made at its display's place and size. Only the first renderer waits
// for the vertical blank: each present that waits would make the refresh one period longer.
bool SdlDisplay::createMonitorWindows() {
  const int displays = SDL_GetNumVideoDisplays();
  monitorWindows_.reserve(displays > 1 ? static_cast<std::size_t>(displays - 1) : 0);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  bool created = true;
  for (int display = 1; display < displays && created; ++display) {
    if (!ownsItsBounds(display)) continue;
    MonitorWindow& shown = monitorWindows_.emplace_back();
    shown.window = createSaverWindow(display);
    if (shown.window == nullptr) {
      unavailableReason_ = sdlError("no window on the display " + std::to_string(display + 1));
      created = false;
    } else if ((shown.renderer = chooseRenderer(shown.window)) == nullptr) {
      unavailableReason_ =
          sdlError("no renderer for the window on the display " + std::to_string(display + 1));
      created = false;
    }
  }
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  return created;
}

// A saver's window, full screen on the display: made at the display's bounds as well, since
// without a window manager nothing else would resize it.
SDL_Window* SdlDisplay::createSaverWindow(int display) {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return nullptr;
  return SDL_CreateWindow(WindowTitle, bounds.x, bounds.y, bounds.w, bounds.h,
                          SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlDisplay::uploadShown() {
  renderer_->upload(handoff_.shown());
  for (MonitorWindow& shown : monitorWindows_) shown.renderer->upload(handoff_.shown());
}

void SdlDisplay::invalidateAll() {
  renderer_->invalidate();
  for (MonitorWindow& shown : monitorWindows_) shown.renderer->invalidate();
}

void SdlDisplay::closeWindow() {
  stopWatchingWindow();
  if (displayGone()) {
    // Nothing may be sent to a dead connection; the process is about to end anyway.
    static_cast<void>(renderer_.release());
    for (MonitorWindow& shown : monitorWindows_) static_cast<void>(shown.renderer.release());
    monitorWindows_.clear();
    window_ = nullptr;
    return;
  }
  for (MonitorWindow& shown : monitorWindows_) {
    shown.renderer.reset();
    if (shown.window != nullptr) SDL_DestroyWindow(shown.window);
  }
  monitorWindows_.clear();
  renderer_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlDisplay::displayGone() const {
  return displayLoss() != DisplayLoss::NoLoss;
}

void SdlDisplay::runWindow() {
  bool repaint = true;
  while (!windowShouldClose() && !displayGone()) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event, repaint);
    if (displayGone()) break;
    if (handoff_.take()) {
      uploadShown();
      repaint = true;
    }
    if (repaint) {
      refresh();
      repaint = false;
      if (!settings_.paced) handoff_.request();
      continue;
    }
    // Nothing to show: sleep until a picture is handed over or the window is to close.
    handoff_.waitForPicture(IdleWait);
  }
  handoff_.stopTaking();
  if (displayGone()) {
    onDisplayLost_();
    return;
  }
  // The last picture handed over, as the window goes.
  if (handoff_.take()) {
    uploadShown();
    refresh();
  }
}

bool SdlDisplay::windowShouldClose() {
  std::lock_guard lock(mutex_);
  return state_ == WindowState::CloseRequested || programFinished_;
}

// The saver's end: asked for once, however much input follows.
void SdlDisplay::saverInput(const SDL_Event& event) {
  bool ends = false;
  switch (event.type) {
    case SDL_KEYDOWN:
      ends = event.key.repeat == 0;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
      ends = true;
      break;
    case SDL_MOUSEMOTION: {
      // Where the pointer is on the desktop: each display's window is full screen at its
      // display's place, so the windows share the desktop's coordinates, and crossing from one
      // display to the next is a move like any other (a few pixels over the edge are a nudge).
      int left = 0, top = 0;
      SDL_GetWindowPosition(SDL_GetWindowFromID(event.motion.windowID), &left, &top);
      ends = saverInput_.pointerAt(window_, left + event.motion.x, top + event.motion.y);
      break;
    }
    case SDL_WINDOWEVENT:
      // SDL_QUIT comes only when the last window closes; the first one's close is that.
      ends = event.window.event == SDL_WINDOWEVENT_CLOSE &&
             SDL_GetWindowFromID(event.window.windowID) != window_;
      break;
    default:
      break;
  }
  if (ends) endSaver();
}

void SdlDisplay::endSaver() {
  if (saverEnded_) return;
  saverEnded_ = true;
  onClose_();
}

void SdlDisplay::handleEvent(const SDL_Event& event, bool& repaint) {
  if (settings_.saver) saverInput(event);
  switch (event.type) {
    case SDL_QUIT:
      onClose_();
      break;
    case SDL_KEYDOWN:
      if (settings_.saver) break;
      if (togglesFullScreen(event.key.keysym.scancode, event.key.keysym.mod)) {
        if (event.key.repeat == 0) {
          const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          followFullScreen();
          repaint = true;
        }
      } else if (keyboard_ != nullptr) {
        keyboard_->keyDown(event.key.keysym.scancode, event.key.keysym.mod);
      }
      break;
    case SDL_KEYUP:
      if (keyboard_ != nullptr) keyboard_->keyUp(event.key.keysym.scancode, event.key.keysym.mod);
      break;
    case SDL_TEXTINPUT:
      if (keyboard_ != nullptr) keyboard_->textInput(event.text.text);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED) {
        followFullScreen();  // the window manager may have changed it too
        invalidateAll();
        repaint = true;
      }
      break;
    case SDL_SYSWMEVENT:
      noteWindowDestroyed(event);
      break;
    default:
      break;
  }
}

// The desktop's screen saver and display sleep: allowed while windowed, kept off in full
// screen.
void SdlDisplay::followFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (full == (SDL_IsScreenSaverEnabled() == SDL_FALSE)) return;
  if (full) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

void SdlDisplay::refresh() {
  bool refreshed = false;
  for (MonitorWindow& shown : monitorWindows_)
    refreshed = shown.renderer->refresh(handoff_.shown()) || refreshed;
  // The first window last: its present is the one that waits for the vertical blank.
  refreshed = renderer_->refresh(handoff_.shown()) || refreshed;
  if (!refreshed) return;  // nothing changed: no refresh to wait for
  // A present that did not wait for the vertical blank: wait out the refresh period here.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastRefresh_ < refreshPeriod_ * 3 / 4) {
    lastRefresh_ += refreshPeriod_;
    std::this_thread::sleep_until(lastRefresh_);
  } else {
    lastRefresh_ = now;
  }
}

}  // namespace veltra::host
