// The pixels of a screen that differ from the screen a window shows, as rectangles of the
// window of one colour each: what a display that draws with filled rectangles has to send for a
// frame.
//
// Each run of changed pixels of one colour in a screen row covers the window columns of its
// pixels and the window rows of its row (the picture fitted to the window, host/picture_fit.h);
// a run with the same columns and colour in the row below makes the same rectangle taller, so a
// steep line costs one rectangle per step rather than one per row. Columns and rows that a
// smaller picture drops add nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/picture/picture_fit.h"
#include "runtime/screen.h"

namespace veltra::host {

// A rectangle of the window, in window pixels; laid out as Xlib's XRectangle.
struct RunRect {
  std::int16_t x, y;
  std::uint16_t width, height;
};

class ScreenRuns {
 public:
  static constexpr int Colours = 16;

  // The picture's place in the window, for the rectangles to come.
  void setLayout(const PictureFit& fit);

  // The pixels of `now` that differ from `shown` (every pixel when whole) as rectangles, in
  // place of those of the last call; brings `shown` up to `now`.
  void collect(const Screen& now, Screen& shown, bool whole);

  // The rectangles of one colour (its number, 0 to 15); they do not overlap.
  std::span<const RunRect> runs(int colour) const {
    return {sorted_.data() + first_[colour], first_[colour + 1] - first_[colour]};
  }

 private:
  // The rectangle that begins at a screen column in the row above, if that row's stamp is the
  // one before this row's: where its run ends and its colour, and which rectangle it is.
  struct RunAbove {
    std::uint64_t stamp = 0;
    std::uint32_t index = 0;
    std::int16_t right = 0;
    std::uint8_t colour = 0;
  };
  struct TaggedRect {
    RunRect rect;
    std::uint8_t colour;
  };

  void collectRow(const std::uint8_t* now, std::uint8_t* shown, int row, bool whole);
  void addRun(const std::uint8_t* now, int left, int right, int row);
  void sortByColour();

  std::array<int, ScreenWidth + 1> columnStart_{};
  std::array<int, ScreenHeight + 1> rowStart_{};
  std::array<RunAbove, ScreenWidth> above_{};
  std::uint64_t stamp_ = 0;  // counts the rows gathered, from frame to frame
  // The rectangles in the order found (count_ of them; the list keeps room for a row more),
  // then in the order of their colours, those of colour c from first_[c].
  std::vector<TaggedRect> found_;
  std::size_t count_ = 0;
  std::vector<RunRect> sorted_;
  std::array<std::size_t, Colours + 1> first_{};
};

}  // namespace veltra::host
