// The comparison of a screen with the one shown before: most of the screen is the same from
// frame to frame, and a branch per pixel costs more than comparing it all in wide steps.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/graphics.h"

namespace veltra::host {

inline constexpr int ComparedPixels = 64;
inline constexpr int BlockPixels = DamageColumnPixels;  // a block is a column of the damage
inline constexpr int RowBlocks = ScreenWidth / BlockPixels;

// Bit i: now[i] differs from before[i], for the 16 pixels from now and before.
inline std::uint32_t changedOfSixteen(const std::uint8_t* now, const std::uint8_t* before) {
#if defined(__SSE2__)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFFu;
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < BlockPixels; ++i) bits |= std::uint32_t{now[i] != before[i]} << i;
  return bits;
#endif
}

// Bit i: now[i] differs from before[i], for the 64 pixels from now and before.
inline std::uint64_t changedOfSixtyFour(const std::uint8_t* now, const std::uint8_t* before) {
  std::uint64_t bits = 0;
  for (int k = 0; k < ComparedPixels / BlockPixels; ++k)
    bits |= std::uint64_t{changedOfSixteen(now + BlockPixels * k, before + BlockPixels * k)}
            << (BlockPixels * k);
  return bits;
}

// The blocks of 16 pixels of one row, among `blocks` (bit c: pixels 16c to 16c + 15), in which
// now differs from shown; those are copied into shown.
inline std::uint64_t takeChangedBlocks(const std::uint8_t* now, std::uint8_t* shown,
                                       std::uint64_t blocks) {
  std::uint64_t changed = 0;
  while (blocks != 0) {
    const int block = std::countr_zero(blocks);
    blocks &= blocks - 1;
    const int x = block * BlockPixels;
    if (changedOfSixteen(now + x, shown + x) == 0) continue;
    std::memcpy(shown + x, now + x, BlockPixels);
    changed |= std::uint64_t{1} << block;
  }
  return changed;
}

}  // namespace veltra::host
