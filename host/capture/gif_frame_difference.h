// The recording's view of a frame: the screen packed two pixels a byte, the rectangle that
// changed since the frame before, and the colours in it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/screen.h"

namespace veltra::host {

// Two pixels a byte, the left one in the low half: half of what the program thread copies and
// the encoder reads. (Aligned for the copy's whole-line vector stores.)
constexpr int PackedRowBytes = ScreenWidth / 2;
struct alignas(64) PackedScreen {
  std::uint8_t rows[ScreenHeight][PackedRowBytes];
};

inline std::uint8_t pixelAt(const std::uint8_t* row, int x) {
  return (row[x >> 1] >> ((x & 1) << 2)) & 0x0F;
}

// Packs the screen's colour numbers (0 to 15) two to a byte, in the widest way the processor
// has.
void copyPacked(PackedScreen& to, const Screen& from);
// The ways of it, for the tests: the build's baseline (128-bit vectors where it has them), and
// 256-bit vectors where the processor has them (copyPackedWideAvailable).
enum class CopyWay { Baseline, Wide };
bool copyPackedWideAvailable();
void copyPackedWith(CopyWay way, PackedScreen& to, const Screen& from);

// Inclusive bounds.
struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Per row, bit k: the sixteen pixels from pixel 16k are not all black (colour 0).
constexpr int WordsPerRow = PackedRowBytes / 8;
static_assert(WordsPerRow <= 64);
struct ColouredWords {
  std::uint64_t rows[ScreenHeight];
};
std::uint64_t colouredWordsOf(const std::uint8_t* row);

// The rectangle that holds every pixel changed from before to now; empty when none did. With
// coloured, also the coloured words of each row from the rectangle's top to its bottom (found in
// the same pass over the rows, which are read whole anyway).
Rect findChange(const PackedScreen& now, const PackedScreen& before,
                ColouredWords* coloured = nullptr);

// The sixteen pixels from pixel 2 * byte of row, pixel 2 * byte + i in bits 4i to 4i + 3.
inline std::uint64_t sixteenAt(const std::uint8_t* row, int byte) {
  std::uint64_t word;
  std::memcpy(&word, row + byte, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace veltra::host
