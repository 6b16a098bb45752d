// The comparison of a screen with the one shown before, 64 pixels at a time: most of the
// screen is the same from frame to frame, and a branch per pixel costs more than comparing it
// all in wide steps.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>

namespace veltra::host {

inline constexpr int ComparedPixels = 64;

// Bit i: now[i] differs from before[i], for the 64 pixels from now and before.
inline std::uint64_t changedOfSixtyFour(const std::uint8_t* now, const std::uint8_t* before) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  for (int k = 0; k < ComparedPixels / 16; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + 16 * k));
    const auto same = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    bits |= (~same & 0xFFFFu) << (16 * k);
  }
#else
  for (int i = 0; i < ComparedPixels; ++i) bits |= std::uint64_t{now[i] != before[i]} << i;
#endif
  return bits;
}

}  // namespace veltra::host
