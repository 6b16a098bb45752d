#include "host/gif_frame_difference.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

namespace veltra::host {

namespace {

int firstDifference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int byte = 0; byte < PackedRowBytes; byte += 8) {
    const std::uint64_t differ = sixteenAt(a, byte) ^ sixteenAt(b, byte);
    if (differ != 0) return 2 * byte + std::countr_zero(differ) / 4;
  }
  return ScreenWidth;
}

int lastDifference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int byte = PackedRowBytes - 8; byte >= 0; byte -= 8) {
    const std::uint64_t differ = sixteenAt(a, byte) ^ sixteenAt(b, byte);
    if (differ != 0) return 2 * byte + (63 - std::countl_zero(differ)) / 4;
  }
  return -1;
}

bool rowsEqual(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, PackedRowBytes) == 0;
}

}  // namespace

// The copy is written past this thread's caches: stores into lines that the encoder has just
// read would each first fetch the line back, and the copy would push the program's own screen
// out of the cache.
void copyPacked(PackedScreen& to, const Screen& from) {
#if defined(__SSE2__)
  static_assert(sizeof from.pixels % 32 == 0);
  const auto* source = reinterpret_cast<const __m128i*>(from.pixels);
  auto* target = reinterpret_cast<__m128i*>(to.rows);
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  // Each 16-bit lane holds two pixels, left in the low byte: left | right << 4 in one byte. A
  // colour number is below 16, so the right one shifted down lands clear of the left one.
  const auto pairs = [&](__m128i v) {
    return _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 4)), lowByte);
  };
  for (std::size_t i = 0; i < sizeof from.pixels / sizeof(__m128i); i += 2) {
    const __m128i low = pairs(_mm_loadu_si128(source + i));
    const __m128i high = pairs(_mm_loadu_si128(source + i + 1));
    _mm_stream_si128(target + i / 2, _mm_packus_epi16(low, high));
  }
  _mm_sfence();  // the copy is complete before another thread is told of it
#else
  for (int y = 0; y < ScreenHeight; ++y)
    for (int i = 0; i < PackedRowBytes; ++i)
      to.rows[y][i] = static_cast<std::uint8_t>((from.pixels[y][2 * i] & 0x0F) |
                                                (from.pixels[y][2 * i + 1] & 0x0F) << 4);
#endif
}

// Rows that did not change are found by whole-row compares; in the others only the stretches
// up to the first and from the last difference are looked at.
Rect findChange(const PackedScreen& now, const PackedScreen& before) {
  int top = 0, bottom = ScreenHeight - 1;
  while (top < ScreenHeight && rowsEqual(now.rows[top], before.rows[top])) ++top;
  if (top == ScreenHeight) return Rect{};
  while (rowsEqual(now.rows[bottom], before.rows[bottom])) --bottom;
  Rect rect{ScreenWidth, top, -1, bottom};
  for (int y = top; y <= bottom; ++y) {
    const int first = firstDifference(now.rows[y], before.rows[y]);
    if (first == ScreenWidth) continue;
    rect.left = std::min(rect.left, first);
    rect.right = std::max(rect.right, lastDifference(now.rows[y], before.rows[y]));
  }
  return rect;
}

}  // namespace veltra::host
