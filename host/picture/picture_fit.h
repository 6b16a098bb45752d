// Where the 640x480 picture goes in a window of any size: scaled by the largest whole factor
// that fits (at least 1), or, in a window smaller than the picture, scaled down to the largest
// 4:3 size that fits; centred, the rest of the window black.
//
// Scaling is nearest-neighbour both ways: window column c of the picture shows screen column
// floor(c * 640 / width) (and likewise for rows), so a whole factor k repeats every pixel k
// times and a smaller picture drops whole columns and rows, never cropping one side.
#pragma once

#include <algorithm>

#include "runtime/screen.h"

namespace veltra::host {

struct PictureFit {
  int width = 0, height = 0;  // of the picture in the window, at least 1x1
  int left = 0, top = 0;      // its offset in the window

  // The first window column (of the picture) that shows screen column x, 0 <= x <= 640: the
  // columns that show x are [columnStart(x), columnStart(x + 1)), none where both are equal.
  int columnStart(int x) const { return (x * width + ScreenWidth - 1) / ScreenWidth; }
  int rowStart(int y) const { return (y * height + ScreenHeight - 1) / ScreenHeight; }

  bool operator==(const PictureFit&) const = default;
};

inline PictureFit fitPicture(int windowWidth, int windowHeight) {
  const int w = std::max(1, windowWidth), h = std::max(1, windowHeight);
  PictureFit fit;
  if (w >= ScreenWidth && h >= ScreenHeight) {
    const int factor = std::min(w / ScreenWidth, h / ScreenHeight);
    fit.width = ScreenWidth * factor;
    fit.height = ScreenHeight * factor;
  } else if (w * ScreenHeight <= h * ScreenWidth) {  // the width limits
    fit.width = w;
    fit.height = std::max(1, w * ScreenHeight / ScreenWidth);
  } else {  // the height limits
    fit.height = h;
    fit.width = std::max(1, h * ScreenWidth / ScreenHeight);
  }
  fit.left = (w - fit.width) / 2;
  fit.top = (h - fit.height) / 2;
  return fit;
}

}  // namespace veltra::host
