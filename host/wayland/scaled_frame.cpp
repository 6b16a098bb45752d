/*
 * Turns colour numbers into XRGB pixels through a table filled once, and keeps a copy of the
 * screen last drawn so that later frames touch only what differs. attach must come before draw: it
 * sets the buffer and its fit and marks all of it stale. The next draw fills everything, and later
 * ones hand drawRow the span from the first to the last differing pixel of each changed row.
 * changedBand makes the same comparison between two given screens and reports the bounds in buffer
 * coordinates.
 */
#include "host/wayland/scaled_frame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veltra::host {

namespace {

const std::array<std::uint32_t, 16> XrgbPalette = [] {
  std::array<std::uint32_t, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DacColour& c = defaultPalette[i];
    // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7: intensities 255, 0 and 128 give
    // 0xFF0080.
    table[i] = std::uint32_t{eightBitIntensity(c.red)} << 16 |
               std::uint32_t{eightBitIntensity(c.green)} << 8 | eightBitIntensity(c.blue);
  }
  return table;
}();

}  // namespace

ChangedBand changedBand(const Screen& was, const Screen& now, const PictureFit& fit) {
  // Starts inside out, with top and left at the picture's far edges, so that the first changed row
  // sets all four bounds and an unchanged screen leaves top above bottom.
  ChangedBand band{fit.top + fit.height, 0, fit.left + fit.width, 0};
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::uint8_t* a = was.pixels[y];
    const std::uint8_t* b = now.pixels[y];
    if (std::memcmp(a, b, ScreenWidth) == 0) continue;
    // The rows are known to differ, so both scans stop within the row without a bounds check.
    int left = 0, right = ScreenWidth;
    while (a[left] == b[left]) ++left;
    while (a[right - 1] == b[right - 1]) --right;
    band.top = std::min(band.top, fit.top + fit.rowStart(y));
    band.bottom = std::max(band.bottom, fit.top + fit.rowStart(y + 1));
    band.left = std::min(band.left, fit.left + fit.columnStart(left));
    band.right = std::max(band.right, fit.left + fit.columnStart(right));
  }
  // Also catches changes that fall on no buffer row or column.
  if (band.top >= band.bottom || band.left >= band.right) return {};
  return band;
}

std::uint32_t xrgbOf(std::uint8_t colour) {
  return XrgbPalette[colour & 15];
}

void ScaledFrame::attach(std::span<std::uint32_t> pixels, int width, int height, int stride) {
  pixels_ = pixels;
  stride_ = stride;
  fit_ = fitPicture(width, height);
  whole_ = true;
}

void ScaledFrame::draw(const Screen& screen) {
  if (whole_) {
    std::fill(pixels_.begin(), pixels_.end(), xrgbOf(0));
    for (int y = 0; y < ScreenHeight; ++y) drawRow(screen, y, 0, ScreenWidth);
    std::memcpy(&shown_, &screen, sizeof shown_);
    whole_ = false;
    return;
  }
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::uint8_t* now = screen.pixels[y];
    std::uint8_t* was = shown_.pixels[y];
    if (std::memcmp(now, was, ScreenWidth) == 0) continue;
    int left = 0, right = ScreenWidth;
    while (now[left] == was[left]) ++left;
    while (now[right - 1] == was[right - 1]) --right;
    drawRow(screen, y, left, right);
    // Outside the span both copies already agree.
    std::memcpy(was + left, now + left, static_cast<std::size_t>(right - left));
  }
}

// Screen row y, columns [left, right), into the buffer rows that show it.
void ScaledFrame::drawRow(const Screen& screen, int y, int left, int right) {
  const int firstRow = fit_.rowStart(y), endRow = fit_.rowStart(y + 1);
  if (firstRow == endRow) return;
  std::uint32_t* row =
      pixels_.data() + static_cast<std::ptrdiff_t>(fit_.top + firstRow) * stride_ + fit_.left;
  // Paints the first buffer row pixel by pixel; the others are copied from it below.
  for (int x = left; x < right; ++x) {
    const std::uint32_t colour = XrgbPalette[screen.pixels[y][x] & 15];
    std::fill(row + fit_.columnStart(x), row + fit_.columnStart(x + 1), colour);
  }
  const int from = fit_.columnStart(left), to = fit_.columnStart(right);
  for (int r = firstRow + 1; r < endRow; ++r) {
    std::uint32_t* copy = row + static_cast<std::ptrdiff_t>(r - firstRow) * stride_;
    std::copy(row + from, row + to, copy + from);
  }
}

}  // namespace veltra::host
