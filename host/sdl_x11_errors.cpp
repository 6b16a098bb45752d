/*
 * Filters Xlib errors by error code and request code, and chains the others to the handler found
 * at installation.
 */
#include "host/sdl_x11_errors.h"

#ifdef VELTRA_WITH_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace veltra::host {

#ifdef VELTRA_WITH_X11
namespace {

XErrorHandler previousHandler = nullptr;

int ignoreLateWakeUp(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void tolerateLateWakeUps() {
  const XErrorHandler previous = XSetErrorHandler(ignoreLateWakeUp);
  // On a second call the handler found is this one; storing it would make it call itself without
  // end.
  if (previous != ignoreLateWakeUp) previousHandler = previous;
}
#else
void tolerateLateWakeUps() {}
#endif

}  // namespace veltra::host
