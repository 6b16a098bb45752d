#include "host/x11_window_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/picture_fit.h"
#include "runtime/graphics.h"

namespace veltra::host {

namespace {

// Unpaced, the window is refreshed at most this often, with the latest frame.
constexpr auto RefreshPeriod = std::chrono::microseconds(1'000'000 / 60);
// The changed pixels are sent in horizontal bands of this many screen rows, each cut to the
// columns that changed in it: much less to copy than one rectangle around every change, in
// one flush all the same.
constexpr int BandRows = 16;
constexpr int BandCount = ScreenHeight / BandRows;
static_assert(ScreenHeight % BandRows == 0);

std::string windowName(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

bool sameEight(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint64_t left, right;
  std::memcpy(&left, a, 8);
  std::memcpy(&right, b, 8);
  return left == right;
}

// An 8-bit intensity in the place of a TrueColor channel mask, for any channel width.
unsigned long channelValue(unsigned long mask, std::uint8_t intensity) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;  // all ones, as wide as the channel
  return ((top * intensity + 127) / 255) << shift;
}

}  // namespace

struct X11WindowDisplay::Connection {
  X11Target target;
  bool everyFrame;
  std::function<void()> onGone;

  ::Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int windowWidth = 0, windowHeight = 0;
  std::array<unsigned long, 16> colours{};

  // The image of the fitted picture, and the screen it shows.
  PictureFit fit;
  XImage* image = nullptr;
  bool directStores = false;  // 32-bit pixels in this machine's byte order
  XShmSegmentInfo shm{};
  bool shmOffered = false;
  bool shmImage = false;
  int completionType = -1;
  bool putPending = false;  // a shared image is being read by the server
  std::vector<int> columnStart, rowStart;
  std::unique_ptr<Screen> shown = std::make_unique<Screen>();
  struct Band {
    int left = ScreenWidth * 64, right = 0;  // image columns changed: [left, right)
  };
  std::array<Band, BandCount> bands{};

  bool layoutStale = true;  // the window's size changed: fit the picture anew
  bool wholeStale = true;   // draw everything, bars included
  bool windowGone = false;  // destroyed, or it refuses drawing
  bool serverGone = false;  // the connection is lost
  bool goneReported = false;
  bool closed = false;
  std::chrono::steady_clock::time_point lastRefresh{};

  Connection(X11Target t, bool every, std::function<void()> gone)
      : target(t), everyFrame(every), onGone(std::move(gone)) {}
  ~Connection() { release(); }

  bool usable() const { return display != nullptr && !windowGone && !serverGone && !closed; }

  bool connect(std::string& error);
  void setUpColours(const XWindowAttributes& attributes);
  void takeEvents();
  void handle(const XEvent& event);
  void reportIfGone();
  void waitForPut();
  void show(const Screen& screen);
  bool fitImage();
  bool createSharedImage(int width, int height);
  bool createPlainImage(int width, int height);
  void destroyImage();
  void drawBars();
  void draw(const Screen& screen, bool whole);
  void fill(int left, int right, int top, int bottom, unsigned long pixel);
  void send();
  void release();
};

namespace {

// Xlib's error handlers are the process's: they reach the one connection through this record.
// Written on the program thread before the connection is used, read by the handlers, which run
// on the same thread inside Xlib calls.
X11WindowDisplay::Connection* activeConnection = nullptr;
bool errorSeen = false;

}  // namespace

// An error of a request: the window gone (destroyed, or never a window) ends the drawing;
// anything else is remembered for the set-up's checks. Never ends the process.
static int onXError(::Display* display, XErrorEvent* error) {
  errorSeen = true;
  X11WindowDisplay::Connection* c = activeConnection;
  if (c != nullptr && c->display == display &&
      (error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == c->window)
    c->windowGone = true;
  return 0;
}

// The connection is lost: Xlib's own message and exit are replaced by an orderly end.
static int onIOError(::Display*) {
  return 0;
}
static void onIOErrorExit(::Display*, void* connection) {
  static_cast<X11WindowDisplay::Connection*>(connection)->serverGone = true;
}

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
  depth = attributes.depth;
  windowWidth = attributes.width;
  windowHeight = attributes.height;
  setUpColours(attributes);

  // Only this connection's own event selection: the window's attributes stay as they are.
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, colours[0]);
  XSetGraphicsExposures(display, gc, False);
  const char* noShm = std::getenv("VELTRA_X11_NO_SHM");
  shmOffered = (noShm == nullptr || *noShm == '\0') && XShmQueryExtension(display) == True;
  if (shmOffered) completionType = XShmGetEventBase(display) + ShmCompletion;
  XSync(display, False);
  if (windowGone || serverGone) {
    error = "the window " + windowName(window) + " went away";
    return false;
  }
  return true;
}

void X11WindowDisplay::Connection::setUpColours(const XWindowAttributes& attributes) {
  const bool trueColour = visual->c_class == TrueColor || visual->c_class == DirectColor;
  const Colormap map = attributes.colormap != 0 ? attributes.colormap
                                                : DefaultColormap(display, DefaultScreen(display));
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
    colours[i] = XAllocColor(display, map, &colour) != 0 ? colour.pixel
                 : i == 0 ? BlackPixel(display, DefaultScreen(display))
                          : WhitePixel(display, DefaultScreen(display));
  }
}

// The events queued since the last look: one read of the connection when none is queued.
void X11WindowDisplay::Connection::takeEvents() {
  while (!serverGone && XPending(display) > 0) {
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
      if (event.type == completionType) putPending = false;
      break;
  }
}

void X11WindowDisplay::Connection::reportIfGone() {
  if (goneReported || !(windowGone || serverGone)) return;
  goneReported = true;
  if (serverGone) std::fprintf(stderr, "veltra: the X server went away\n");
  if (onGone) onGone();
}

// The server may still be reading the shared image: its completion event, or, when none is
// queued yet, a round trip (after which it is queued, or the put failed).
void X11WindowDisplay::Connection::waitForPut() {
  if (!putPending) return;
  takeEvents();
  if (!putPending || serverGone) return;
  XSync(display, False);
  takeEvents();
  putPending = false;
}

void X11WindowDisplay::Connection::show(const Screen& screen) {
  waitForPut();
  if (layoutStale && usable()) {
    if (!fitImage()) windowGone = true;
    layoutStale = false;
    wholeStale = true;
  }
  if (!usable()) return;
  const bool whole = wholeStale;
  wholeStale = false;
  if (whole) drawBars();
  draw(screen, whole);
  send();
}

// The picture fitted to the window's size; a new image when the picture's size changed.
bool X11WindowDisplay::Connection::fitImage() {
  const PictureFit next = fitPicture(windowWidth, windowHeight);
  const bool sameSize = image != nullptr && next.width == fit.width && next.height == fit.height;
  fit = next;
  if (sameSize) return true;
  destroyImage();
  columnStart.resize(ScreenWidth + 1);
  rowStart.resize(ScreenHeight + 1);
  for (int x = 0; x <= ScreenWidth; ++x) columnStart[x] = fit.columnStart(x);
  for (int y = 0; y <= ScreenHeight; ++y) rowStart[y] = fit.rowStart(y);
  if (!(shmOffered && createSharedImage(fit.width, fit.height)) &&
      !createPlainImage(fit.width, fit.height))
    return false;
  const int nativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  directStores = image->bits_per_pixel == 32 && image->byte_order == nativeOrder;
  return true;
}

bool X11WindowDisplay::Connection::createSharedImage(int width, int height) {
  image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * image->height;
  shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory = shm.shmid >= 0 ? shmat(shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (memory == reinterpret_cast<void*>(-1)) {
    if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    image = nullptr;
    shmOffered = false;
    return false;
  }
  shm.shmaddr = image->data = static_cast<char*>(memory);
  shm.readOnly = False;
  errorSeen = false;
  XShmAttach(display, &shm);
  XSync(display, False);
  // The segment goes once both sides have let it go; nothing else may attach to it meanwhile.
  shmctl(shm.shmid, IPC_RMID, nullptr);
  if (errorSeen) {  // a server that cannot reach this memory (another machine, another user)
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    shmdt(shm.shmaddr);
    shmOffered = false;
    return false;
  }
  shmImage = true;
  return true;
}

bool X11WindowDisplay::Connection::createPlainImage(int width, int height) {
  image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                       static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return false;
  image->data = static_cast<char*>(
      std::calloc(static_cast<std::size_t>(image->bytes_per_line) * image->height, 1));
  if (image->data == nullptr) {
    XDestroyImage(image);
    image = nullptr;
    return false;
  }
  shmImage = false;
  return true;
}

void X11WindowDisplay::Connection::destroyImage() {
  if (image == nullptr) return;
  if (shmImage) {
    if (!serverGone) {
      XShmDetach(display, &shm);
      XSync(display, False);
    }
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(shm.shmaddr);
  } else {
    XDestroyImage(image);  // frees the pixels too
  }
  image = nullptr;
  shmImage = false;
  putPending = false;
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
  if (count > 0) XFillRectangles(display, window, gc, bars, count);
}

void X11WindowDisplay::Connection::fill(int left, int right, int top, int bottom,
                                        unsigned long pixel) {
  if (directStores) {
    const auto value = static_cast<std::uint32_t>(pixel);
    for (int y = top; y < bottom; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) *
                                                                     image->bytes_per_line);
      std::fill(row + left, row + right, value);
    }
    return;
  }
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) XPutPixel(image, x, y, pixel);
}

// The screen pixels that differ from what the image shows, each as the block of image pixels
// that shows it (none for a column or row that a smaller picture drops).
void X11WindowDisplay::Connection::draw(const Screen& screen, bool whole) {
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::uint8_t* now = screen.pixels[y];
    std::uint8_t* before = shown->pixels[y];
    const int top = rowStart[y], bottom = rowStart[y + 1];
    Band& band = bands[y / BandRows];
    for (int group = 0; group < ScreenWidth; group += 8) {
      if (!whole && sameEight(now + group, before + group)) continue;
      for (int x = group; x < group + 8; ++x) {
        if (!whole && now[x] == before[x]) continue;
        before[x] = now[x];
        const int left = columnStart[x], right = columnStart[x + 1];
        if (top == bottom || left == right) continue;
        fill(left, right, top, bottom, colours[now[x] & 0x0F]);
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
      }
    }
  }
}

// The changed bands to the window, then one flush; a shared image asks for its completion with
// the last band.
void X11WindowDisplay::Connection::send() {
  int last = -1;
  for (int b = 0; b < BandCount; ++b)
    if (bands[b].right > bands[b].left) last = b;
  for (int b = 0; b <= last; ++b) {
    Band& band = bands[b];
    if (band.right <= band.left) continue;
    const int top = rowStart[b * BandRows], bottom = rowStart[(b + 1) * BandRows];
    const auto w = static_cast<unsigned>(band.right - band.left);
    const auto h = static_cast<unsigned>(bottom - top);
    if (h > 0) {
      if (shmImage) {
        XShmPutImage(display, window, gc, image, band.left, top, fit.left + band.left,
                     fit.top + top, w, h, b == last ? True : False);
      } else {
        XPutImage(display, window, gc, image, band.left, top, fit.left + band.left, fit.top + top,
                  w, h);
      }
    }
    band = Band{};
  }
  if (last >= 0 && shmImage) putPending = true;
  XFlush(display);
}

void X11WindowDisplay::Connection::release() {
  if (display == nullptr) return;
  if (!serverGone) waitForPut();
  destroyImage();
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
  c.closed = true;
}

const char* X11WindowDisplay::transport() const {
  return x_->shmOffered ? "MIT-SHM" : "XPutImage";
}

}  // namespace veltra::host
