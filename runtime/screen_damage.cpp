#include "runtime/screen_damage.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics.h"

namespace veltra {

static_assert(DamageBands * DamageBandRows == ScreenHeight &&
              DamageColumns * DamageColumnPixels == ScreenWidth && DamageColumns <= 64);

namespace {

// The bits of the columns that hold pixels left to right (inclusive, on the screen).
std::uint64_t columnsOf(int left, int right) {
  const int first = left / DamageColumnPixels;
  const int last = right / DamageColumnPixels;
  return (AllDamageColumns >> (DamageColumns - 1 - last)) & ~((std::uint64_t{1} << first) - 1);
}

}  // namespace

void markDamagedArea(ScreenDamage& damage, int left, int top, int right, int bottom) {
  const std::uint64_t columns = columnsOf(left, right);
  for (int band = top / DamageBandRows; band <= bottom / DamageBandRows; ++band)
    damage.bands[static_cast<std::size_t>(band)] |= columns;
}

void markWholeScreenDamaged(ScreenDamage& damage) {
  damage.bands.fill(AllDamageColumns);
}

void clearDamage(ScreenDamage& damage) {
  damage.bands.fill(0);
}

// The rasteriser puts the pixel of step k of a line at k along its major axis and at
// floor(k * minor / major + 3/4) along the minor one: from a quarter of a pixel before the exact
// line through the endpoints to three quarters after it. So a pixel of row r of a line that
// steps along x lies where the exact line is between rows r - 3/4 and r + 3/4 (whichever way
// the rows go), and one of a line that steps along y at the floor or the ceiling of the exact
// line's x at row r. Within a band, the integers from the floor to the ceiling of the exact
// line's x from 3/4 of a row above the band's rows to 3/4 below hold every pixel that those rows
// get (a double's error, at an integer bound, only widens it by one).
void markLineDamaged(ScreenDamage& damage, int x0, int y0, int x1, int y1) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int leftmost = std::min(x0, x1), rightmost = std::max(x0, x1);
  if (y0 == y1) return markDamagedArea(damage, leftmost, y0, rightmost, y0);
  // One division per line.
  const double slope = static_cast<double>(x1 - x0) / static_cast<double>(y1 - y0);
  const auto xAt = [&](double y) { return static_cast<double>(x0) + (y - y0) * slope; };
  for (int band = y0 / DamageBandRows; band <= y1 / DamageBandRows; ++band) {
    const int top = std::max(y0, band * DamageBandRows);
    const int bottom = std::min(y1, band * DamageBandRows + DamageBandRows - 1);
    const double a = xAt(top - 0.75), b = xAt(bottom + 0.75);
    const int left = std::max(leftmost, static_cast<int>(std::floor(std::min(a, b))));
    const int right = std::min(rightmost, static_cast<int>(std::ceil(std::max(a, b))));
    damage.bands[static_cast<std::size_t>(band)] |= columnsOf(left, right);
  }
}

}  // namespace veltra
