#include "host/x11/x11_window_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "host/picture/picture_fit.h"
#include "host/picture/screen_runs.h"
#include "host/x11/x11_scaled_picture.h"
#include "runtime/screen.h"

namespace veltra::host {

namespace {

// Unpaced, the window is refreshed at most this often, with the latest frame.
constexpr auto RefreshPeriod = std::chrono::microseconds(1'000'000 / 60);

std::string windowName(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// An 8-bit intensity in the place of a TrueColor channel mask, for any channel width.
unsigned long channelValue(unsigned long mask, std::uint8_t intensity) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;  // all ones, as wide as the channel
  return ((top * intensity + 127) / 255) << shift;
}

// The rectangles of the runs go to Xlib as they are.
static_assert(sizeof(RunRect) == sizeof(XRectangle) &&
              offsetof(RunRect, x) == offsetof(XRectangle, x) &&
              offsetof(RunRect, y) == offsetof(XRectangle, y) &&
              offsetof(RunRect, width) == offsetof(XRectangle, width) &&
              offsetof(RunRect, height) == offsetof(XRectangle, height));

}  // namespace

struct X11WindowDisplay::Connection {
  X11Target target;
  bool everyFrame;
  std::function<void()> onGone;

  ::Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int windowWidth = 0, windowHeight = 0;
  std::array<unsigned long, 16> colours{};

  // The picture fitted to the window, the screen that the window shows, and the rectangles
  // of the pixels that differ, where the server does not scale: one request per colour draws
  // them.
  PictureFit fit;
  std::unique_ptr<Screen> shown = std::make_unique<Screen>();
  ScreenRuns runs;
  // The picture scaled by the server, where it can be had; used while the fit is a whole
  // factor.
  std::unique_ptr<X11ScaledPicture> scaled;
  bool serverScales = false;
  // The damage record of the screen it belongs to, when the display follows one.
  ScreenDamage ownDamage;
  ScreenDamage* damage = nullptr;
  const Screen* damagedScreen = nullptr;
  bool shownStale = false;  // a draw from the damage left `shown` behind the window

  bool layoutStale = true;  // the window's size changed: fit the picture anew
  bool wholeStale = true;   // draw everything, bars included
  bool windowGone = false;  // destroyed, or it refuses drawing
  bool serverGone = false;  // the connection is lost
  bool goneReported = false;
  std::chrono::steady_clock::time_point lastRefresh{};

  Connection(X11Target t, bool every, std::function<void()> gone)
      : target(t), everyFrame(every), onGone(std::move(gone)) {}
  ~Connection() { release(); }

  bool usable() const { return display != nullptr && !windowGone && !serverGone; }

  bool connect(std::string& error);
  void setUpColours(const XWindowAttributes& attributes);
  void takeEvents();
  void handle(const XEvent& event);
  void reportIfGone();
  void show(const Screen& screen);
  void fitPictureToWindow();
  void drawBars();
  void fillRuns();
  void release();
};

namespace {

// Xlib's error handlers are the process's: they reach the one connection through this record.
// Written on the program thread before the connection is used, read by the handlers, which run
// on the same thread inside Xlib calls.
X11WindowDisplay::Connection* activeConnection = nullptr;
bool errorSeen = false;

// An error of a request: the window gone (destroyed, or never a window) ends the drawing;
// anything else is only noted, for the set-up's checks. Never ends the process.
int onXError(::Display* display, XErrorEvent* error) {
  errorSeen = true;
  X11WindowDisplay::Connection* c = activeConnection;
  if (c != nullptr && c->display == display &&
      (error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == c->window)
    c->windowGone = true;
  return 0;
}

// The connection is lost: Xlib's own message and exit give way to an orderly end.
int onIOError(::Display*) {
  return 0;
}
void onIOErrorExit(::Display*, void* connection) {
  static_cast<X11WindowDisplay::Connection*>(connection)->serverGone = true;
}

}  // namespace

bool X11WindowDisplay::Connection::connect(std::string& error) {
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    error = name != nullptr && *name != '\0'
                ? std::string("cannot open the X display '") + name + "'"
                : std::string("cannot open an X display: DISPLAY is not set");
    return false;
  }
  activeConnection = this;
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onIOError);
  XSetIOErrorExitHandler(display, onIOErrorExit, this);

  window = target.root ? DefaultRootWindow(display) : target.window;
  XWindowAttributes attributes;
  errorSeen = false;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || errorSeen) {
    error = "there is no window " + windowName(window) + " on the X display";
    return false;
  }
  if (attributes.c_class == InputOnly) {
    error = "the window " + windowName(window) + " is input-only: nothing can be drawn in it";
    return false;
  }
  visual = attributes.visual;
  windowWidth = attributes.width;
  windowHeight = attributes.height;
  setUpColours(attributes);

  // Only this connection's own event selection: the window's attributes stay as they are.
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  gc = XCreateGC(display, window, 0, nullptr);
  XSetGraphicsExposures(display, gc, False);
  scaled = X11ScaledPicture::make(display, window, attributes, colours);
  XSync(display, False);
  if (windowGone || serverGone) {
    error = "the window " + windowName(window) + " went away";
    return false;
  }
  return true;
}

void X11WindowDisplay::Connection::setUpColours(const XWindowAttributes& attributes) {
  const bool trueColour = visual->c_class == TrueColor || visual->c_class == DirectColor;
  const int screen = DefaultScreen(display);
  const Colormap map =
      attributes.colormap != 0 ? attributes.colormap : DefaultColormap(display, screen);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const DacColour& c = defaultPalette[i];
    const std::uint8_t r = eightBitIntensity(c.red), g = eightBitIntensity(c.green),
                       b = eightBitIntensity(c.blue);
    if (trueColour) {
      colours[i] = channelValue(visual->red_mask, r) | channelValue(visual->green_mask, g) |
                   channelValue(visual->blue_mask, b);
      continue;
    }
    XColor colour{};
    colour.red = static_cast<unsigned short>(r * 257);
    colour.green = static_cast<unsigned short>(g * 257);
    colour.blue = static_cast<unsigned short>(b * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, map, &colour) != 0)
      colours[i] = colour.pixel;
    else
      colours[i] = i == 0 ? BlackPixel(display, screen) : WhitePixel(display, screen);
  }
}

// The events that have come since the last look: one read of the connection, then only what
// that read queued (asking XPending again would read the connection once more, for nothing).
void X11WindowDisplay::Connection::takeEvents() {
  for (int queued = XPending(display); queued > 0 && !serverGone;
       queued = XEventsQueued(display, QueuedAlready)) {
    XEvent event;
    XNextEvent(display, &event);
    handle(event);
  }
}

void X11WindowDisplay::Connection::handle(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify:
      if (event.xconfigure.window == window &&
          (event.xconfigure.width != windowWidth || event.xconfigure.height != windowHeight)) {
        windowWidth = event.xconfigure.width;
        windowHeight = event.xconfigure.height;
        layoutStale = true;
      }
      break;
    case Expose:
      if (event.xexpose.count == 0) wholeStale = true;
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) windowGone = true;
      break;
    default:
      if (scaled) scaled->handle(event);
      break;
  }
}

void X11WindowDisplay::Connection::reportIfGone() {
  if (goneReported || !(windowGone || serverGone)) return;
  goneReported = true;
  if (serverGone) std::fprintf(stderr, "veltra: the X server went away\n");
  if (onGone) onGone();
}

void X11WindowDisplay::Connection::show(const Screen& screen) {
  if (layoutStale) {
    fitPictureToWindow();
    layoutStale = false;
    wholeStale = true;
  }
  // The damage record holds for its own screen only: another one is compared with `shown`
  // (whole, if a draw from the damage left that behind), and the next frame of the damage's
  // screen is then drawn whole.
  const bool damageHolds = damage != nullptr && &screen == damagedScreen;
  const bool fromDamage = damageHolds && serverScales;
  const bool whole = wholeStale || (shownStale && !fromDamage);
  wholeStale = false;
  if (whole) drawBars();
  if (serverScales) {
    scaled->draw(screen, *shown, whole, fromDamage ? damage : nullptr);
    shownStale = fromDamage;
  } else {
    runs.collect(screen, *shown, whole);
    fillRuns();
    shownStale = false;
  }
  if (damageHolds)
    clearDamage(*damage);  // the window shows the screen now
  else if (damage != nullptr)
    markWholeScreenDamaged(*damage);
  XFlush(display);
}

void X11WindowDisplay::Connection::fitPictureToWindow() {
  fit = fitPicture(windowWidth, windowHeight);
  runs.setLayout(fit);
  serverScales = scaled && X11ScaledPicture::fits(fit);
  if (serverScales) scaled->setLayout(fit);
}

// The window outside the picture, black.
void X11WindowDisplay::Connection::drawBars() {
  const int right = fit.left + fit.width, bottom = fit.top + fit.height;
  XRectangle bars[4];
  int count = 0;
  const auto add = [&](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    bars[count++] = XRectangle{static_cast<short>(x), static_cast<short>(y),
                               static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  };
  add(0, 0, windowWidth, fit.top);
  add(0, bottom, windowWidth, windowHeight - bottom);
  add(0, fit.top, fit.left, fit.height);
  add(right, fit.top, windowWidth - right, fit.height);
  if (count == 0) return;
  XSetForeground(display, gc, colours[0]);
  XFillRectangles(display, window, gc, bars, count);
}

// One fill request per colour that has runs.
void X11WindowDisplay::Connection::fillRuns() {
  for (int c = 0; c < ScreenRuns::Colours; ++c) {
    const std::span<const RunRect> list = runs.runs(c);
    if (list.empty()) continue;
    XSetForeground(display, gc, colours[static_cast<std::size_t>(c)]);
    XFillRectangles(display, window, gc,
                    const_cast<XRectangle*>(reinterpret_cast<const XRectangle*>(list.data())),
                    static_cast<int>(list.size()));
  }
}

void X11WindowDisplay::Connection::release() {
  if (display == nullptr) return;
  if (scaled) scaled->release(serverGone);
  scaled.reset();
  if (!serverGone && gc != nullptr) XFreeGC(display, gc);
  gc = nullptr;
  // After a lost connection Xlib only frees its own records here.
  XCloseDisplay(display);
  display = nullptr;
  if (activeConnection == this) activeConnection = nullptr;
}

X11WindowDisplay::X11WindowDisplay(X11Target target, bool everyFrame, std::function<void()> onGone)
    : x_(std::make_unique<Connection>(target, everyFrame, std::move(onGone))) {}

X11WindowDisplay::~X11WindowDisplay() = default;

bool X11WindowDisplay::connect(std::string& error) {
  if (x_->connect(error)) return true;
  x_->release();
  return false;
}

ScreenWriteObserver& X11WindowDisplay::followWrites(const Screen& screen) {
  markWholeScreenDamaged(x_->ownDamage);  // written before it was kept
  x_->damage = &x_->ownDamage;
  x_->damagedScreen = &screen;
  return x_->ownDamage;
}

bool X11WindowDisplay::openGraphics() {
  return x_->display != nullptr;
}

void X11WindowDisplay::present(const Screen& screen, Moment moment) {
  Connection& c = *x_;
  if (!c.usable()) return;
  if (moment == Moment::Frame && !c.everyFrame) {
    const auto now = std::chrono::steady_clock::now();
    if (now - c.lastRefresh < RefreshPeriod) return;
    c.lastRefresh = now;
  }
  c.takeEvents();
  if (c.usable()) c.show(screen);
  c.reportIfGone();
}

void X11WindowDisplay::closeGraphics(const Screen& screen) {
  Connection& c = *x_;
  if (c.usable()) {
    c.takeEvents();
    if (c.usable()) c.show(screen);
    if (c.usable()) XSync(c.display, False);
  }
  c.release();
}

}  // namespace veltra::host
