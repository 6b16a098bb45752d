// close_window NAME: presses the close button of the top-level window called NAME (or whose
// title starts with NAME and a blank, as "Veltra - ..." does), as a window manager does (a
// WM_DELETE_WINDOW message); for the end-to-end tests, where no window manager runs. Exit
// status 1 when no such window is found.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

Window findNamed(Display* display, Window window, const char* name) {
  char* windowName = nullptr;
  if (XFetchName(display, window, &windowName) && windowName != nullptr) {
    const std::size_t length = std::strlen(name);
    const bool match = std::strncmp(windowName, name, length) == 0 &&
                       (windowName[length] == '\0' || windowName[length] == ' ');
    XFree(windowName);
    if (match) return window;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = findNamed(display, children[i], name);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_window NAME\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close_window: no display\n");
    return 2;
  }
  const Window window = findNamed(display, DefaultRootWindow(display), argv[1]);
  if (window == 0) {
    XCloseDisplay(display);
    return 1;
  }
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return 0;
}
