#include "host/picture/screen_damage.h"

#include <algorithm>

namespace veltra::host {

static_assert(DamageBands * DamageBandRows == ScreenHeight &&
              DamageColumns * DamageColumnPixels == ScreenWidth && DamageColumns <= 64);

namespace {

// The bits of the columns that hold pixels left to right (inclusive, on the screen).
std::uint64_t columnsOf(int left, int right) {
  // Unsigned: the pixels are on the screen, and the division becomes a shift.
  const unsigned first = static_cast<unsigned>(left) / DamageColumnPixels;
  const unsigned last = static_cast<unsigned>(right) / DamageColumnPixels;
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

// The rasteriser steps from the endpoint with the smaller x; pixel k of a line lies k steps
// along its major axis (y where |dy| >= |dx|) and floor(k * minor / major + 3/4) steps along the
// minor one, from a quarter of a pixel before the exact line through the endpoints to three
// quarters after it, in the direction of the steps.
//  - A line that steps along y has its pixel of row r at the floor or the ceiling of the exact
//    line's x at r.
//  - One that steps along x has a pixel of row r at an x where the exact line is between rows
//    r - 3/4 and r + 1/4 if its rows go down from the smaller x, and between r - 1/4 and r + 3/4
//    if they go up.
// So within a band, the integers from the floor to the ceiling of the exact line's x over those
// rows hold every pixel that the band's rows get.
void markLineDamaged(ScreenDamage& damage, int x0, int y0, int x1, int y1) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int leftmost = std::min(x0, x1), rightmost = std::max(x0, x1);
  if (y0 == y1) return markDamagedArea(damage, leftmost, y0, rightmost, y0);
  // The rows of the exact line around a band's rows, in quarters of a row.
  const bool stepsAlongX = rightmost - leftmost > y1 - y0;
  const int above = !stepsAlongX ? 0 : x0 < x1 ? 3 : 1;
  const int below = !stepsAlongX ? 0 : x0 < x1 ? 1 : 3;
  // The exact line's x in 1/65536 of a pixel, at a position in quarters of a row from y0: one
  // division per line, truncated, so off by less than one unit per quarter, which over the
  // screen's 1920 quarters stays below the slack of 1/32 of a pixel added to either bound.
  constexpr std::int64_t Unit = std::int64_t{1} << 16, Slack = Unit / 32;
  const std::int64_t origin = std::int64_t{x0} * Unit;
  const std::int64_t perQuarter = std::int64_t{x1 - x0} * Unit / (4 * std::int64_t{y1 - y0});
  for (int band = y0 / DamageBandRows; band <= y1 / DamageBandRows; ++band) {
    const int top = std::max(y0, band * DamageBandRows);
    const int bottom = std::min(y1, band * DamageBandRows + DamageBandRows - 1);
    const std::int64_t a = origin + (4 * std::int64_t{top - y0} - above) * perQuarter;
    const std::int64_t b = origin + (4 * std::int64_t{bottom - y0} + below) * perQuarter;
    // Floor and ceiling in whole pixels (the shift of a negative value rounds down).
    const auto left = static_cast<int>((std::min(a, b) - Slack) >> 16);
    const auto right = static_cast<int>((std::max(a, b) + Slack + Unit - 1) >> 16);
    damage.bands[static_cast<std::size_t>(band)] |=
        columnsOf(std::max(leftmost, left), std::min(rightmost, right));
  }
}

}  // namespace veltra::host
