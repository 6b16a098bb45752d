// The 640x480 screen drawn into a 32-bit XRGB buffer of any size: the picture fitted by the
// largest whole factor (host/picture/picture_fit.h), centred, the rest black; each frame after
// the first redraws only the rows that differ from what the buffer last showed.
#pragma once

#include <cstdint>
#include <span>

#include "host/picture/picture_fit.h"
#include "runtime/graphics.h"

namespace veltra::host {

// The rows of the buffer that a frame changed: [top, bottom), empty when top == bottom.
struct ChangedBand {
  int top = 0, bottom = 0;
  int left = 0, right = 0;  // columns [left, right) of the union of the changed spans
};

class ScaledFrame {
 public:
  // A buffer of width x height pixels, stride pixels a row, all of it to be drawn at the next
  // frame.
  void attach(std::span<std::uint32_t> pixels, int width, int height, int stride);

  // Brings the buffer up to `screen`: the rows that differ from what it last showed.
  void draw(const Screen& screen);
  const PictureFit& fit() const { return fit_; }

 private:
  void drawRow(const Screen& screen, int y, int left, int right);

  std::span<std::uint32_t> pixels_;
  int stride_ = 0;
  PictureFit fit_;
  bool whole_ = true;
  Screen shown_{};
};

// The buffer rows and columns of the picture fitted by `fit` where `was` and `now` differ.
ChangedBand changedBand(const Screen& was, const Screen& now, const PictureFit& fit);

// The XRGB value of colour number c of the default palette.
std::uint32_t xrgbOf(std::uint8_t colour);

}  // namespace veltra::host
