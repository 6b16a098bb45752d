#include "runtime/screen_damage.h"

#include <algorithm>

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

// Within the rows of one band, the line's pixels lie near the exact line through its two
// endpoints: less than a pixel off it across its minor axis (the rasteriser steps the minor
// coordinate at a quarter past the exact line). So the exact line's x a whole row above and
// below the band's rows, widened by a pixel either side and kept to the line's own extent,
// holds every pixel that the band's rows get.
void markLineDamaged(ScreenDamage& damage, int x0, int y0, int x1, int y1) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int dx = x1 - x0, dy = y1 - y0;
  const int leftmost = std::min(x0, x1), rightmost = std::max(x0, x1);
  if (dy == 0) return markDamagedArea(damage, leftmost, y0, rightmost, y0);
  // x of the exact line at row y, to within a pixel (the quotient truncated).
  const auto xAt = [&](int y) {
    return x0 + static_cast<int>(static_cast<long long>(y - y0) * dx / dy);
  };
  for (int band = y0 / DamageBandRows; band <= y1 / DamageBandRows; ++band) {
    const int top = std::max(y0, band * DamageBandRows);
    const int bottom = std::min(y1, band * DamageBandRows + DamageBandRows - 1);
    const int a = xAt(top - 1), b = xAt(bottom + 1);
    const int left = std::max(leftmost, std::min(a, b) - 2);
    const int right = std::min(rightmost, std::max(a, b) + 2);
    damage.bands[static_cast<std::size_t>(band)] |= columnsOf(left, right);
  }
}

}  // namespace veltra
