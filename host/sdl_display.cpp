#include "host/sdl_display.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "host/sdl_keys.h"
#include "host/sdl_x11_errors.h"
#include "runtime/graphics.h"

namespace veltra::host {

namespace {

constexpr char WindowTitle[] = "Veltra";
constexpr int FallbackRefreshRate = 60;  // Hz, when the display does not say
// While nothing happens the main thread still wakes this often, to see whether the window is to
// close: the program thread asks for that without a wake-up event, since on X11 such an event
// is sent to the window, and one that reaches the server after the window is gone is an error
// that ends the process.
constexpr int IdleWaitMs = 10;

// Without any trace of a display server in the environment there is none to find: SDL is not
// started then, so that its video back ends print nothing about the missing server.
bool mayHaveADisplayServer() {
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::uint32_t argbOf(const DacColour& colour) {
  return 0xFF000000u | std::uint32_t{eightBitIntensity(colour.red)} << 16 |
         std::uint32_t{eightBitIntensity(colour.green)} << 8 | eightBitIntensity(colour.blue);
}

// The largest whole multiple of 640x480 that fits the desktop's usable area, at least 1.
int fittingScale(int displayIndex) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(displayIndex, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / ScreenWidth, usable.h / ScreenHeight));
}

// The surface is read by the display server right after each refresh, so a store into it
// would first fetch the line back from there. Streaming stores write past the caches.
void fillBlockRow(std::uint32_t* pixels, int count, std::uint32_t colour) {
#if defined(__SSE2__)
  for (int i = 0; i < count; ++i)
    _mm_stream_si32(reinterpret_cast<int*>(pixels + i), static_cast<int>(colour));
#else
  std::fill_n(pixels, count, colour);
#endif
}

// The streamed pixels are all in memory before the surface is handed over.
void finishStreamingStores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

bool sameEight(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint64_t left, right;
  std::memcpy(&left, a, 8);
  std::memcpy(&right, b, 8);
  return left == right;
}

// A renderer that draws with the processor (SDL's own, or OpenGL on a software rasteriser, as
// a virtual X server has): scaling the whole picture there each refresh costs a large share of
// a core, while drawing the changed pixels into the window's surface costs next to nothing.
bool rasterisesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0)
    return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned GlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(getString(GlRenderer));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(name, software) != nullptr) return true;
  return false;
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

}  // namespace

SdlDisplay::SdlDisplay(WindowSettings settings, SdlKeyboard* keyboard,
                       std::function<void()> onClose)
    : settings_(settings), keyboard_(keyboard), onClose_(std::move(onClose)) {
  for (auto& buffer : buffers_) buffer = std::make_unique<Screen>();
  onSurface_ = std::make_unique<Screen>();
  filling_ = buffers_[0].get();
  waiting_ = buffers_[1].get();
  shown_ = buffers_[2].get();
  for (std::size_t i = 0; i < defaultPalette.size(); ++i) argb_[i] = argbOf(defaultPalette[i]);
}

SdlDisplay::~SdlDisplay() {
  closeWindow();
  if (SDL_WasInit(0) != 0) SDL_Quit();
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
    if (!frameWanted_.load(std::memory_order_relaxed)) return;
    frameWanted_.store(false, std::memory_order_relaxed);
    publish(screen);
    return;
  }
  publish(screen);
  if (moment != Moment::Frame) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !frameWaiting_ || state_ != WindowState::Open; });
}

void SdlDisplay::closeGraphics(const Screen& screen) {
  if (!windowUsable_) return;
  publish(screen, false);
  std::unique_lock lock(mutex_);
  state_ = WindowState::CloseRequested;
  changed_.wait(lock, [&] { return state_ == WindowState::Closed; });
  windowUsable_ = false;
}

void SdlDisplay::programFinished() {
  std::lock_guard lock(mutex_);
  programFinished_ = true;
  changed_.notify_all();
}

void SdlDisplay::publish(const Screen& screen, bool wake) {
  std::memcpy(filling_->pixels, screen.pixels, sizeof screen.pixels);
  {
    std::lock_guard lock(mutex_);
    std::swap(filling_, waiting_);
    frameWaiting_ = true;
  }
  if (wake) wakeMainThread();
}

void SdlDisplay::wakeMainThread() {
  if (wakePending_.exchange(true)) return;
  SDL_Event event{};
  event.type = wakeEvent_;
  if (SDL_PushEvent(&event) != 1) wakePending_.store(false);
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
  // Signals are the application's own; the picture is scaled by whole pixels, never smoothed.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (!mayHaveADisplayServer()) return false;
  tolerateLateWakeUps();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!showsOnADisplay()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }

  const int scale = settings_.scale > 0 ? settings_.scale : fittingScale(0);
  std::uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (settings_.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             ScreenWidth * scale, ScreenHeight * scale, flags);
  if (window_ != nullptr) {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr || rasterisesInSoftware(renderer_)) {
      // No graphics processor: the window's own surface, drawn where pixels changed; where
      // the window has no surface of its own, whatever renderer there is.
      if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      surfaceStale_ = true;
      surfaceInUse_ = prepareSurface();
      if (!surfaceInUse_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
  }
  if (renderer_ != nullptr) {
    SDL_RenderSetLogicalSize(renderer_, ScreenWidth, ScreenHeight);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 ScreenWidth, ScreenHeight);
  }
  if (wakeEvent_ == 0) wakeEvent_ = SDL_RegisterEvents(1);
  if ((texture_ == nullptr && !surfaceInUse_) || wakeEvent_ == static_cast<std::uint32_t>(-1)) {
    closeWindow();
    return false;
  }

  SDL_DisplayMode mode;
  const int rate = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
                           mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : FallbackRefreshRate;
  refreshPeriod_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / rate));
  lastRefresh_ = std::chrono::steady_clock::now() - refreshPeriod_;
  SDL_StartTextInput();
  upload(*shown_);  // black until the first frame
  return true;
}

void SdlDisplay::closeWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  surfaceInUse_ = false;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlDisplay::runWindow() {
  bool repaint = true;
  while (!windowShouldClose()) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event, repaint);
    if (takeLatestFrame()) {
      upload(*shown_);
      repaint = true;
    }
    if (repaint) {
      refresh();
      repaint = false;
      if (!settings_.paced) frameWanted_.store(true, std::memory_order_relaxed);
      continue;
    }
    // Nothing to show: sleep until an event; a frame handed over comes with one.
    if (SDL_WaitEventTimeout(&event, IdleWaitMs)) handleEvent(event, repaint);
  }
  // The last picture handed over, as the window goes.
  if (takeLatestFrame()) {
    upload(*shown_);
    refresh();
  }
}

bool SdlDisplay::windowShouldClose() {
  std::lock_guard lock(mutex_);
  return state_ == WindowState::CloseRequested || programFinished_;
}

void SdlDisplay::handleEvent(const SDL_Event& event, bool& repaint) {
  switch (event.type) {
    case SDL_QUIT:
      onClose_();
      break;
    case SDL_KEYDOWN:
      if (togglesFullScreen(event.key.keysym.scancode, event.key.keysym.mod)) {
        if (event.key.repeat == 0) {
          const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
        surfaceStale_ = true;
        repaint = true;
      }
      break;
    default:
      if (event.type == wakeEvent_) wakePending_.store(false);
      break;
  }
}

bool SdlDisplay::takeLatestFrame() {
  std::lock_guard lock(mutex_);
  if (!frameWaiting_) return false;
  std::swap(waiting_, shown_);
  frameWaiting_ = false;
  changed_.notify_all();
  return true;
}

// The colour numbers through the 16-entry table into the streaming texture, or into the
// window's surface.
void SdlDisplay::upload(const Screen& screen) {
  if (surfaceInUse_) {
    drawOnSurface(screen);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < ScreenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    const std::uint8_t* source = screen.pixels[y];
    for (int x = 0; x < ScreenWidth; ++x) row[x] = argb_[source[x] & 0x0F];
  }
  SDL_UnlockTexture(texture_);
}

void SdlDisplay::refresh() {
  if (surfaceInUse_) {
    if (surfaceStale_) drawOnSurface(*shown_);
    if (surfaceRedrawn_) {
      SDL_UpdateWindowSurface(window_);
    } else if (dirty_.empty()) {
      return;  // nothing changed: no refresh to wait for
    } else {
      const SDL_Rect rect{offsetX_ + dirty_.left * scale_, offsetY_ + dirty_.top * scale_,
                          (dirty_.right - dirty_.left + 1) * scale_,
                          (dirty_.bottom - dirty_.top + 1) * scale_};
      SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }
    dirty_ = {};
    surfaceRedrawn_ = false;
  } else {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);  // the border is black
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }
  // A present that did not wait for the vertical blank: wait out the refresh period here.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastRefresh_ < refreshPeriod_ * 3 / 4) {
    lastRefresh_ += refreshPeriod_;
    std::this_thread::sleep_until(lastRefresh_);
  } else {
    lastRefresh_ = now;
  }
}

// The surface as it now is: its size, the whole scale and the offset that centre the picture,
// the colours in its pixel format. False when it cannot be had or is not 32-bit.
bool SdlDisplay::prepareSurface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr || surface_->format->BytesPerPixel != 4) return false;
  scale_ = std::max(1, std::min(surface_->w / ScreenWidth, surface_->h / ScreenHeight));
  offsetX_ = std::max(0, (surface_->w - ScreenWidth * scale_) / 2);
  offsetY_ = std::max(0, (surface_->h - ScreenHeight * scale_) / 2);
  for (std::size_t i = 0; i < defaultPalette.size(); ++i) {
    const DacColour& c = defaultPalette[i];
    surfaceColours_[i] = SDL_MapRGB(surface_->format, eightBitIntensity(c.red),
                                    eightBitIntensity(c.green), eightBitIntensity(c.blue));
  }
  return true;
}

// Draws the pixels that differ from what the surface shows, each as a scale x scale block; a
// stale surface (new, resized, exposed) is cleared and drawn whole.
void SdlDisplay::drawOnSurface(const Screen& screen) {
  const bool whole = surfaceStale_;
  if (whole) {
    if (!prepareSurface()) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    surfaceStale_ = false;
    surfaceRedrawn_ = true;
  }
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
  auto* base = static_cast<std::uint8_t*>(surface_->pixels);
  const int visibleWidth = std::min(ScreenWidth, (surface_->w - offsetX_) / scale_);
  const int visibleHeight = std::min(ScreenHeight, (surface_->h - offsetY_) / scale_);
  for (int y = 0; y < visibleHeight; ++y) {
    const std::uint8_t* now = screen.pixels[y];
    std::uint8_t* before = onSurface_->pixels[y];
    bool rowDrawn = false;
    for (int group = 0; group < visibleWidth; group += 8) {
      const int end = std::min(group + 8, visibleWidth);
      if (!whole && end == group + 8 && sameEight(now + group, before + group)) continue;
      for (int x = group; x < end; ++x) {
        if (!whole && now[x] == before[x]) continue;
        before[x] = now[x];
        const std::uint32_t colour = surfaceColours_[now[x] & 0x0F];
        for (int dy = 0; dy < scale_; ++dy) {
          auto* row = reinterpret_cast<std::uint32_t*>(
              base + static_cast<std::ptrdiff_t>(offsetY_ + y * scale_ + dy) * surface_->pitch);
          fillBlockRow(row + offsetX_ + x * scale_, scale_, colour);
        }
        dirty_.left = std::min(dirty_.left, x);
        dirty_.right = std::max(dirty_.right, x);
        rowDrawn = true;
      }
    }
    if (rowDrawn) {
      dirty_.top = std::min(dirty_.top, y);
      dirty_.bottom = std::max(dirty_.bottom, y);
    }
  }
  finishStreamingStores();
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
}

}  // namespace veltra::host
