// The display in an X window that another program made (a screensaver daemon's, a test's), or
// the root window, drawn with plain Xlib on the program thread.
//
// The window is never created, moved, mapped, resized or destroyed here, and none of its
// attributes change: this connection only selects the structure and exposure events it needs
// (a selection of its own, gone with the connection) and draws into it (directly, or through a
// RENDER picture of the window, a resource of this connection). The picture is fitted
// to the window's size as it is now (host/picture_fit.h) and follows it when it changes; the
// rest of the window is black.
//
// A frame is drawn where it differs from what the window shows. Where the server can scale
// (host/x11_scaled_picture.h: a whole factor, RENDER and MIT-SHM on a local display), the
// changed blocks of the picture go into a pixmap through shared memory and one scaled copy
// draws them; elsewhere (a window smaller than 640x480, a remote display, an unusual visual)
// each run of changed pixels of one colour becomes a rectangle (host/screen_runs.h) and one
// fill request per colour draws them. Then the connection is flushed: one write a frame, and
// no round trip. Reading the events queued since the last frame (resizes, exposures, the
// destruction, the server's word that it has read the shared image) is the only other system
// call of a frame. Given the screen's damage record, the server's scaled picture is sent the tiles
// written since the last frame as they are, without a comparison.
//
// The window destroyed, or the X server gone (Xlib's I/O error no longer ends the process), is
// reported through onGone, once; from then on nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/picture/screen_damage.h"
#include "runtime/ports.h"

namespace veltra::host {

// The window to draw in: one named by its id, or the root window of the default screen.
struct X11Target {
  bool root = false;
  unsigned long window = 0;  // when not root
};

class X11WindowDisplay final : public Display {
 public:
  // everyFrame: every frame handed over is shown (the pacing is in front of this display);
  // otherwise the window is refreshed at most 60 times a second, with the latest frame.
  // onGone runs on the program thread.
  X11WindowDisplay(X11Target target, bool everyFrame, std::function<void()> onGone);
  ~X11WindowDisplay() override;
  X11WindowDisplay(const X11WindowDisplay&) = delete;
  X11WindowDisplay& operator=(const X11WindowDisplay&) = delete;

  // Connects to the X server of DISPLAY and checks that the window exists and can be drawn
  // in. False with one line in error, and nothing drawn.
  bool connect(std::string& error);

  // From now on the display keeps a record of where `screen` is written
  // (host/picture/screen_damage.h), and a frame of that screen draws the tiles it marks (where
  // the server scales), then clears it. The observer returned is to be told of every write into
  // the screen (GraphicsState::writeObserver); it lives as long as the display.
  ScreenWriteObserver& followWrites(const Screen& screen);

  bool openGraphics() override;
  void present(const Screen& screen, Moment moment) override;
  // Shows the final picture and closes the connection; the window keeps showing it.
  void closeGraphics(const Screen& screen) override;

  struct Connection;  // Xlib's side, kept out of this header

 private:
  std::unique_ptr<Connection> x_;
};

}  // namespace veltra::host
