// The 640x480 picture kept in a pixmap of the X server and scaled into the window by the
// server (the RENDER extension's transformed copy, nearest pixel), the pixmap filled from an
// image in memory shared with the server (MIT-SHM).
//
// Per frame, only what changed travels: the blocks of 16 pixels of a row that the screen's damage
// record marks (or, without it, those that differ from the screen shown) are written into the
// shared image (one 32-bit word a pixel), the rows that hold them are put into the pixmap in one
// request, and one scaled copy, clipped to those blocks, draws them in the window. The client's
// work is the changed blocks; the scaling, a few hundred kilobytes of window a frame, is the
// server's.
//
// Only for a picture scaled by a whole factor (a window of at least 640x480), and only where
// the server has both extensions, the display is local, and the window's visual is a TrueColor
// one of 32-bit pixels without alpha in this machine's byte order; elsewhere make() gives
// nothing and the display draws with filled rectangles.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>

#include "host/picture/picture_fit.h"
#include "host/picture/screen_damage.h"
#include "runtime/screen.h"

namespace veltra::host {

class X11ScaledPicture {
 public:
  // Nullptr where it cannot be had; then no request of it is left behind that could fail.
  // colours: the window's pixel value of each colour number.
  static std::unique_ptr<X11ScaledPicture> make(::Display* display, Window window,
                                                const XWindowAttributes& attributes,
                                                const std::array<unsigned long, 16>& colours);
  virtual ~X11ScaledPicture() = default;

  // Whether a picture of this fit can be drawn: a whole factor of 640x480.
  static bool fits(const PictureFit& fit) {
    return fit.width >= ScreenWidth && fit.width % ScreenWidth == 0 &&
           fit.height == fit.width / ScreenWidth * ScreenHeight;
  }
  // The picture's place in the window (fits(fit) holds).
  virtual void setLayout(const PictureFit& fit) = 0;
  // Draws the pixels of `now` that differ from `shown` (all when whole) and brings `shown` up
  // to `now`. Given the screen's damage record since the last draw instead, the tiles that it
  // marks are drawn without a comparison and `shown` is left as it was (a later draw without
  // the record must be whole).
  virtual void draw(const Screen& now, Screen& shown, bool whole, const ScreenDamage* damage) = 0;

  // An event of the connection: the server is done with the shared image when it says so.
  virtual void handle(const XEvent& event) = 0;
  // Frees the server's resources (not after the connection is lost) and the shared memory.
  virtual void release(bool connectionLost) = 0;
};

}  // namespace veltra::host
