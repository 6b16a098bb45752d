#include "host/picture/screen_runs.h"

#include "host/picture/changed_pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <utility>

namespace veltra::host {

namespace {

// The screen is compared 64 pixels at a time, and only at the edges of runs is a pixel looked
// at by itself: most of the screen is the same from frame to frame, and a branch per changed
// pixel costs more than the comparison of the whole screen.
constexpr int WordPixels = ComparedPixels;
static_assert(ScreenWidth % WordPixels == 0);

// Bit i: now[i] differs from the pixel on its left (now[i - 1]; `left` for i = 0).
std::uint64_t colourBreaksOfSixtyFour(const std::uint8_t* now, std::uint8_t left) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  __m128i before = _mm_cvtsi32_si128(left);  // the pixel left of the 16, in byte 0
  for (int k = 0; k < WordPixels / 16; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + 16 * k));
    const __m128i shifted = _mm_or_si128(_mm_slli_si128(a, 1), before);
    const auto same = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, shifted)));
    bits |= (~same & 0xFFFFu) << (16 * k);
    before = _mm_srli_si128(a, 15);
  }
#else
  for (int i = 0; i < WordPixels; ++i) {
    const std::uint8_t previous = i == 0 ? left : now[i - 1];
    bits |= std::uint64_t{now[i] != previous} << i;
  }
#endif
  return bits;
}

}  // namespace

void ScreenRuns::setLayout(const PictureFit& fit) {
  for (int x = 0; x <= ScreenWidth; ++x) columnStart_[x] = fit.left + fit.columnStart(x);
  for (int y = 0; y <= ScreenHeight; ++y) rowStart_[y] = fit.top + fit.rowStart(y);
}

void ScreenRuns::collect(const Screen& now, Screen& shown, bool whole) {
  count_ = 0;
  ++stamp_;  // no row of the last frame is the row above one of this frame
  for (int y = 0; y < ScreenHeight; ++y) {
    // A row that the picture drops is not drawn; the rectangles above it may still grow past
    // it, as it has no window rows.
    if (rowStart_[y] == rowStart_[y + 1]) {
      std::memcpy(shown.pixels[y], now.pixels[y], ScreenWidth);
      continue;
    }
    ++stamp_;
    if (found_.size() < count_ + ScreenWidth) found_.resize(count_ + ScreenWidth + found_.size());
    collectRow(now.pixels[y], shown.pixels[y], y, whole);
  }
  sortByColour();
}

// The row in words of 64 pixels. A run begins at a changed pixel whose left neighbour is
// unchanged or of another value, and ends before the next pixel that is unchanged or begins a
// run: the starts and the ends of a word pair off in order, and a run open at the end of a word
// goes on into the next.
void ScreenRuns::collectRow(const std::uint8_t* now, std::uint8_t* shown, int row, bool whole) {
  int openLeft = -1;        // the start of a run open at the end of the last word
  std::uint64_t carry = 0;  // the changedness of the pixel left of the word
  for (int word = 0; word < ScreenWidth; word += WordPixels) {
    const std::uint64_t changed =
        whole ? ~std::uint64_t{0} : changedOfSixtyFour(now + word, shown + word);
    if (changed == 0) {
      if (openLeft >= 0) addRun(now, openLeft, word, row);
      openLeft = -1;
      carry = 0;
      continue;
    }
    std::memcpy(shown + word, now + word, WordPixels);
    const std::uint64_t breaks = colourBreaksOfSixtyFour(now + word, now[word > 0 ? word - 1 : 0]);
    const std::uint64_t leftChanged = (changed << 1) | carry;
    const std::uint64_t boundaries = (changed ^ leftChanged) | (changed & breaks);
    std::uint64_t starts = boundaries & changed, ends = boundaries & leftChanged;
    carry = changed >> (WordPixels - 1);
    if (openLeft >= 0 && ends != 0) {
      addRun(now, openLeft, word + std::countr_zero(ends), row);
      ends &= ends - 1;
      openLeft = -1;
    }
    while (starts != 0) {
      const int start = word + std::countr_zero(starts);
      starts &= starts - 1;
      if (ends == 0) {
        openLeft = start;
        break;
      }
      addRun(now, start, word + std::countr_zero(ends), row);
      ends &= ends - 1;
    }
  }
  if (openLeft >= 0) addRun(now, openLeft, ScreenWidth, row);
}

// The screen pixels [left, right) of a row, all of one colour: the rectangle that begins at
// the same column in the row above grows when it ends at the same column and has the same
// colour, else a new one begins. Without branches on the outcome, which no predictor guesses.
void ScreenRuns::addRun(const std::uint8_t* now, int left, int right, int row) {
  const int windowLeft = columnStart_[left], windowRight = columnStart_[right];
  if (windowRight <= windowLeft) return;  // all in columns that the picture drops
  const auto colour = static_cast<std::uint8_t>(now[left] & 0x0F);
  const int top = rowStart_[row], height = rowStart_[row + 1] - top;
  RunAbove& above = above_[static_cast<std::size_t>(left)];
  const bool grows = above.stamp + 1 == stamp_ && above.right == right && above.colour == colour;
  // The new rectangle is written in any case: when the one above grows, it is not counted.
  found_[count_] =
      TaggedRect{RunRect{static_cast<std::int16_t>(windowLeft), static_cast<std::int16_t>(top),
                         static_cast<std::uint16_t>(windowRight - windowLeft),
                         static_cast<std::uint16_t>(height)},
                 colour};
  const std::size_t index = grows ? above.index : count_;
  RunRect& grown = found_[index].rect;
  grown.height = static_cast<std::uint16_t>(grown.height + (grows ? height : 0));
  count_ += grows ? 0 : 1;
  above =
      RunAbove{stamp_, static_cast<std::uint32_t>(index), static_cast<std::int16_t>(right), colour};
}

void ScreenRuns::sortByColour() {
  std::array<std::size_t, Colours + 1> counts{};
  for (std::size_t i = 0; i < count_; ++i) ++counts[found_[i].colour + 1u];
  for (int c = 0; c < Colours; ++c) counts[c + 1] += counts[c];
  first_ = counts;
  if (sorted_.size() < count_) sorted_.resize(found_.size());
  for (std::size_t i = 0; i < count_; ++i) sorted_[counts[found_[i].colour]++] = found_[i].rect;
}

}  // namespace veltra::host
