#include "host/capture/gif_frame_difference.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

namespace veltra::host {

namespace {

bool rowsEqual(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, PackedRowBytes) == 0;
}

#if defined(__SSE2__)
__m128i loadAt(const std::uint8_t* row, int byte) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + byte));
}
#endif

// The first and last pixel of a row that differ (ScreenWidth and -1 when none), sixteen bytes at
// a time from each end: the stretch between is not looked at.
int firstDifference(const std::uint8_t* now, const std::uint8_t* before) {
  int byte = 0;
#if defined(__SSE2__)
  for (; byte < PackedRowBytes; byte += 16) {
    const auto same = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(loadAt(now, byte), loadAt(before, byte))));
    if (same != 0xFFFFu) {
      byte += std::countr_one(same);
      break;
    }
  }
#else
  while (byte < PackedRowBytes && now[byte] == before[byte]) ++byte;
#endif
  if (byte >= PackedRowBytes) return ScreenWidth;
  return 2 * byte + ((now[byte] ^ before[byte]) & 0x0F ? 0 : 1);  // the left pixel is low
}
int lastDifference(const std::uint8_t* now, const std::uint8_t* before) {
  int byte = PackedRowBytes - 1;
#if defined(__SSE2__)
  for (int from = PackedRowBytes - 16; from >= 0; from -= 16) {
    const auto same = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(loadAt(now, from), loadAt(before, from))));
    if (same != 0xFFFFu) {
      byte = from + 15 - std::countl_one(static_cast<std::uint16_t>(same));
      break;
    }
    byte = from - 1;
  }
#else
  while (byte >= 0 && now[byte] == before[byte]) --byte;
#endif
  if (byte < 0) return -1;
  return 2 * byte + ((now[byte] ^ before[byte]) & 0xF0 ? 1 : 0);
}

}  // namespace

std::uint64_t colouredWordsOf(const std::uint8_t* row) {
  std::uint64_t coloured = 0;
#if defined(__SSE2__)
  // A word is black when both its halves are: the halves' compares with zero, each and'ed with
  // its neighbour's, give each word's in both halves.
  // (Twenty steps a row, unrolled: the loop's end cost a missed branch a row.)
  const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 20
  for (int v = 0; v < PackedRowBytes / 16; ++v) {
    const __m128i halves = _mm_cmpeq_epi32(loadAt(row, 16 * v), zero);
    const __m128i words = _mm_and_si128(halves, _mm_shuffle_epi32(halves, 0xB1));
    const auto black = static_cast<unsigned>(_mm_movemask_pd(_mm_castsi128_pd(words)));
    coloured |= std::uint64_t{~black & 3u} << (2 * v);
  }
#else
  for (int k = 0; k < WordsPerRow; ++k) coloured |= std::uint64_t{sixteenAt(row, 8 * k) != 0} << k;
#endif
  return coloured;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Where the processor has 256-bit integer vectors (the build's baseline has 128), 64 pixels a
// step, in a third of the time: each pair of pixels is multiplied by 1 and 16 and summed into a
// 16-bit lane (left + 16 * right, below 256), and the lanes packed to bytes. The packing works
// within each half of the vector, so the 8-byte quarters are put back in order before the store.
__attribute__((target("avx2"))) void copyPackedWide(PackedScreen& to, const Screen& from) {
  static_assert(sizeof from.pixels % 64 == 0 && alignof(PackedScreen) >= 32);
  const auto* source = reinterpret_cast<const __m256i*>(from.pixels);
  auto* target = reinterpret_cast<__m256i*>(to.rows);
  const __m256i weights = _mm256_set1_epi16(0x1001);  // bytes 1, 16: left, right
  for (std::size_t i = 0; i < sizeof from.pixels / sizeof(__m256i); i += 2) {
    const __m256i low = _mm256_maddubs_epi16(_mm256_loadu_si256(source + i), weights);
    const __m256i high = _mm256_maddubs_epi16(_mm256_loadu_si256(source + i + 1), weights);
    _mm256_stream_si256(target + i / 2,
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
  }
  _mm_sfence();
}

const bool hasWideVectors = [] {
  __builtin_cpu_init();  // this runs before the constructors that would do it
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace
#endif

namespace {

// The copy is written past this thread's caches: stores into lines that the encoder has just
// read would each first fetch the line back, and the copy would push the program's own screen
// out of the cache.
void copyPackedBaseline(PackedScreen& to, const Screen& from) {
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

}  // namespace

bool copyPackedWideAvailable() {
#if defined(__x86_64__) || defined(__i386__)
  return hasWideVectors;
#else
  return false;
#endif
}

void copyPackedWith(CopyWay way, PackedScreen& to, const Screen& from) {
#if defined(__x86_64__) || defined(__i386__)
  if (way == CopyWay::Wide) return copyPackedWide(to, from);
#endif
  static_cast<void>(way);
  copyPackedBaseline(to, from);
}

void copyPacked(PackedScreen& to, const Screen& from) {
  copyPackedWith(copyPackedWideAvailable() ? CopyWay::Wide : CopyWay::Baseline, to, from);
}

// Rows that did not change are found by whole-row compares from the top and the bottom; in the
// others only the stretches up to the first and from the last difference are compared.
Rect findChange(const PackedScreen& now, const PackedScreen& before, ColouredWords* coloured) {
  int top = 0, bottom = ScreenHeight - 1;
  while (top < ScreenHeight && rowsEqual(now.rows[top], before.rows[top])) ++top;
  if (top == ScreenHeight) return Rect{};
  while (rowsEqual(now.rows[bottom], before.rows[bottom])) --bottom;
  Rect rect{ScreenWidth, top, -1, bottom};
  for (int y = top; y <= bottom; ++y) {
    if (coloured != nullptr) coloured->rows[y] = colouredWordsOf(now.rows[y]);
    const int first = firstDifference(now.rows[y], before.rows[y]);
    if (first == ScreenWidth) continue;
    rect.left = std::min(rect.left, first);
    rect.right = std::max(rect.right, lastDifference(now.rows[y], before.rows[y]));
  }
  return rect;
}

}  // namespace veltra::host
