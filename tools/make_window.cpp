// make_window WIDTHxHEIGHT [input-only]: for the end-to-end tests of the screensaver mode, a window
// that another program made. Creates and maps a top-level window of that size at (0, 0), with a
// background that is not black (so that the picture's black bars are seen to be drawn), prints
// its id in hex and then takes one command per line on standard input:
//   resize WxH   resizes it; answers "ok" once the server has done it
//   state        answers "gone", or "exists WxH+X+Y mapped|unmapped"
//   destroy      destroys it; answers "ok"
// With input-only the window is one that nothing can be drawn in. The window goes when standard
// input ends. Exit status 2 when no window can be made.
#include <X11/Xlib.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

bool errorSeen = false;
int noteError(Display*, XErrorEvent*) {
  errorSeen = true;
  return 0;
}

bool parseSize(const std::string& text, unsigned& width, unsigned& height) {
  return std::sscanf(text.c_str(), "%ux%u", &width, &height) == 2 && width > 0 && height > 0;
}

void describe(Display* display, Window window) {
  XWindowAttributes a;
  errorSeen = false;
  if (XGetWindowAttributes(display, window, &a) == 0 || errorSeen) {
    std::printf("gone\n");
    return;
  }
  std::printf("exists %dx%d+%d+%d %s\n", a.width, a.height, a.x, a.y,
              a.map_state == IsViewable ? "mapped" : "unmapped");
}

}  // namespace

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  const bool inputOnly = argc == 3 && std::string(argv[2]) == "input-only";
  if (argc < 2 || argc > 3 || (argc == 3 && !inputOnly) || !parseSize(argv[1], width, height)) {
    std::fprintf(stderr, "usage: make_window WIDTHxHEIGHT [input-only]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "make_window: no display\n");
    return 2;
  }
  XSetErrorHandler(noteError);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x204060;  // a dark blue that the picture never shows
  attributes.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), 0, 0, width, height, 0, inputOnly ? 0 : CopyFromParent,
      inputOnly ? InputOnly : InputOutput, CopyFromParent,
      inputOnly ? CWEventMask : CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, "make_window");
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.window == window) break;
  }
  std::printf("0x%lx\n", window);
  std::fflush(stdout);

  for (std::string line; std::getline(std::cin, line);) {
    if (line.rfind("resize ", 0) == 0 && parseSize(line.substr(7), width, height)) {
      XResizeWindow(display, window, width, height);
      XSync(display, False);
      std::printf("ok\n");
    } else if (line == "state") {
      describe(display, window);
    } else if (line == "destroy") {
      XDestroyWindow(display, window);
      XSync(display, False);
      std::printf("ok\n");
    } else {
      std::printf("unknown command\n");
    }
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
