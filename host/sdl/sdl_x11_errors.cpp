/*
 * Records how the X11 display was lost, so that callers can ask displayLoss instead of the process
 * ending. Xlib's error handlers and the destroy notice among SDL's events all report to one atomic
 * value. The handlers are installed once for the process, while the watched window's id is set and
 * cleared with each window.
 */
#include "host/sdl/sdl_x11_errors.h"

#include <atomic>

#ifdef VELTRA_WITH_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace veltra::host {

namespace {

// Xlib's handlers are process-wide, so what they act on is too.
std::atomic<int> lost{static_cast<int>(DisplayLoss::NoLoss)};

}  // namespace

DisplayLoss displayLoss() {
  return static_cast<DisplayLoss>(lost.load());
}

#ifdef VELTRA_WITH_X11
namespace {

XErrorHandler previousHandler = nullptr;

void noteLoss(DisplayLoss how) {
  int none = static_cast<int>(DisplayLoss::NoLoss);
  // Only the first loss is kept: if the connection breaks after WindowDestroyed was noted, the
  // exchange fails and displayLoss still returns WindowDestroyed.
  lost.compare_exchange_strong(none, static_cast<int>(how));
}
std::atomic<unsigned long> watched{0};  // the window's X id; 0 while none is watched

int handleError(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  if (displayLoss() != DisplayLoss::NoLoss) return 0;
  const unsigned long window = watched.load();
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    noteLoss(DisplayLoss::WindowDestroyed);
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

// Returning from here leaves the connection dead (Xlib's calls on it return at once) instead
// of ending the process.
void keepRunning(::Display*, void*) {}

int handleBrokenConnection(::Display* display) {
  noteLoss(DisplayLoss::ConnectionBroken);
  XSetIOErrorExitHandler(display, keepRunning, nullptr);
  return 0;
}

bool x11InfoOf(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL checks the version the caller fills in, and the query fails without it.
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void installX11ErrorHandlers() {
  const XErrorHandler previous = XSetErrorHandler(handleError);
  // On a repeated call Xlib returns handleError itself; storing that would make handleError call
  // itself without end.
  if (previous != handleError) previousHandler = previous;
  XSetIOErrorHandler(handleBrokenConnection);
}

void watchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11InfoOf(window, info)) return;
  // The exit handler belongs to one connection, so it has to wait until SDL has opened it.
  XSetIOErrorExitHandler(info.info.x11.display, keepRunning, nullptr);
  watched.store(info.info.x11.window);
  // SDL leaves these events off by default, and noteWindowDestroyed depends on them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void stopWatchingWindow() {
  // With 0 stored, a later destruction of the window matches nothing and is not noted as a loss.
  watched.store(0);
}

void noteWindowDestroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  const unsigned long window = watched.load();
  if (x.type == DestroyNotify && window != 0 && x.xdestroywindow.window == window)
    noteLoss(DisplayLoss::WindowDestroyed);
}
#else
void installX11ErrorHandlers() {}
void watchWindow(SDL_Window*) {}
void stopWatchingWindow() {}
void noteWindowDestroyed(const SDL_Event&) {}
#endif

}  // namespace veltra::host
