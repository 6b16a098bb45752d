#include "host/capture/gif_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace veltra::host {

namespace {

constexpr int MaximumCodeWidth = 12;
constexpr std::size_t Codes = std::size_t{1} << MaximumCodeWidth;
// The last code assigned is 4094: some decoders take an entry 4095 for the table's overflow.
// A full dictionary is kept as it is to the end of the frame (a frame fills it about once, and
// clearing it then only costs the strings it has learnt).
constexpr std::uint16_t DictionaryLimit = 4095;
static_assert(DictionaryLimit < Codes);
// Every chain starts with room for two: most strings go on in black once or twice at most, and
// one that does not find room moves (see growChain).
constexpr std::uint16_t FirstRoom = 2;

}  // namespace

ColourMap colourMapOf(std::uint16_t colours) {
  ColourMap map;
  for (int colour = 0; colour < 16; ++colour) {
    if ((colours >> colour & 1) == 0) continue;
    map.indexOf[colour] = static_cast<std::uint8_t>(map.count);
    map.colourAt[map.count++] = static_cast<std::uint8_t>(colour);
  }
  return map;
}

// At most one code per pixel, a clear code every 4000 codes or so, and the end code, of 12 bits
// each.
// (And the eight bytes that each code's store may reach past the last.)
constexpr std::size_t MaximumImageBytes =
    (ScreenWidth * ScreenHeight + ScreenWidth * ScreenHeight / 4000 + 4) * MaximumCodeWidth / 8 +
    1 + 8;

EncodedFrame::EncodedFrame()
    : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(MaximumImageBytes)) {}

GifEncoder::GifEncoder()
    : pixels_(std::make_unique_for_overwrite<std::uint32_t[]>(ScreenWidth * ScreenHeight + 1)),
      child_(static_cast<std::uint16_t*>(std::calloc(Codes << 4, sizeof(std::uint16_t)))),
      touchedEntries_(std::make_unique_for_overwrite<std::uint32_t[]>(Codes)),
      chains_(Codes),
      chainCodes_(4 * Codes),
      tail_(std::make_unique_for_overwrite<std::uint8_t[]>(MaximumImageBytes)) {
  if (!child_) throw std::bad_alloc();
}

void GifEncoder::encode(const PackedScreen& now, const PackedScreen* before, EncodedFrame& out) {
  if (before == nullptr) {
    out.rect = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
    for (int y = 0; y < ScreenHeight; ++y) coloured_.rows[y] = colouredWordsOf(now.rows[y]);
  } else {
    out.rect = findChange(now, *before, &coloured_);
    if (out.rect.empty()) {
      out.rect = {0, 0, 0, 0};
      coloured_.rows[0] = colouredWordsOf(now.rows[0]);
    }
  }
  listColouredPixels(now, out.rect);
  out.colours = colourMapOf(colours_);
  out.minimumCodeSize =
      std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(out.colours.count - 1))));
  compress(out);
}

// Sixteen pixels at a time: only the words of a row that are not black alone (coloured_) are
// looked into; in a word, a bit for each pixel that is not black.
void GifEncoder::listColouredPixels(const PackedScreen& now, const Rect& rect) {
  constexpr std::uint64_t LowBits = 0x1111111111111111;
  std::uint32_t* listed = pixels_.get();
  std::uint16_t colours = 0;
  const int width = rect.width();
  const int firstWord = rect.left / 16, lastWord = rect.right / 16;
  // The pixels of the first and last words that are in the rectangle.
  const std::uint64_t leftPart = ~std::uint64_t{0} << (4 * (rect.left % 16));
  const std::uint64_t rightPart = ~std::uint64_t{0} >> (4 * (15 - rect.right % 16));
  // The words from firstWord to lastWord.
  const std::uint64_t inRect =
      (~std::uint64_t{0} << firstWord) & (~std::uint64_t{0} >> (63 - lastWord));
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const std::uint8_t* row = now.rows[y];
    std::uint64_t marked = coloured_.rows[y] & inRect;
    // Where pixel x of this row stands in the rectangle.
    const std::uint32_t origin = static_cast<std::uint32_t>((y - rect.top) * width - rect.left);
    for (; marked != 0; marked &= marked - 1) {
      const int k = std::countr_zero(marked);
      std::uint64_t word = sixteenAt(row, 8 * k);
      if (k == firstWord) word &= leftPart;
      if (k == lastWord) word &= rightPart;
      std::uint64_t pixels = (word | word >> 1 | word >> 2 | word >> 3) & LowBits;
      const std::uint32_t x0 = origin + static_cast<std::uint32_t>(16 * k);
      // Two at a time, whether the word has so many or not: most words have one or two, and a
      // loop over them one by one would mostly end where the processor did not foresee. A place
      // past the word's last pixel is written and then written over. (The top bit is no
      // pixel's: it keeps the count of zeros in the word where no pixel is left.)
      do {
        for (int i = 0; i < 2; ++i) {
          const int shift = std::countr_zero(pixels | std::uint64_t{1} << 63);
          const auto c = static_cast<std::uint32_t>(word >> shift & 0xF);
          const unsigned some = pixels != 0;
          *listed = (x0 + static_cast<std::uint32_t>(shift / 4)) << ColourBits | c;
          listed += some;
          colours |= static_cast<std::uint16_t>(some << c);
          pixels &= pixels - 1;
        }
      } while (pixels != 0);
    }
  }
  const auto size = static_cast<std::uint32_t>(width * rect.height());
  listed_ = static_cast<std::size_t>(listed - pixels_.get());
  if (listed_ < size) colours |= 1;  // some black
  *listed = size << ColourBits;      // the end mark
  ++listed_;
  colours_ = colours;
}

// LZW as every GIF decoder reads it: each code stands for a string in the dictionary, and after
// each code the string plus the first symbol of the next one becomes a new entry. This coder
// takes the longest string the dictionary knows at each point; strings run on from the end of
// one row of the rectangle to the start of the next, as the decoder fills them.
//
// When the dictionary fills, the frame is coded on from there both ways, the full dictionary
// kept or cleared (and cleared whenever it fills again), and the shorter taken.
void GifEncoder::compress(EncodedFrame& out) {
  rootBits_ = out.minimumCodeSize;
  clearCode_ = static_cast<std::uint16_t>(1u << rootBits_);
  output_ = out.bytes.get();
  bits_ = 0;
  bitCount_ = 0;
  resetDictionary();
  emitClear();
  clearWhenFull_ = false;
  filled_ = false;
  run(Cursor{}, out.colours, out.bytes.get());
  out.size = static_cast<std::size_t>(output_ - out.bytes.get());
  if (!filled_) return;

  const Resume from = resume_;
  output_ = tail_.get();
  bits_ = from.bits;
  bitCount_ = from.bitCount;
  codeWidth_ = MaximumCodeWidth;
  emitClear();
  resetDictionary();
  clearWhenFull_ = true;
  run(from.cursor, out.colours, out.bytes.get());
  const auto tail = static_cast<std::size_t>(output_ - tail_.get());
  if (from.offset + tail < out.size) {
    std::memcpy(out.bytes.get() + from.offset, tail_.get(), tail);
    out.size = from.offset + tail;
  }
}

// Codes the pixels from the cursor on to the end of the frame.
//
// The state that changes with every code (the output, the bits not yet out, the code width, the
// next code) is kept in locals here and put back at the end: as members, every byte stored
// would make the compiler load them all again, since a byte store may change any object. What
// happens only when the dictionary is full works on members, so that the loop has few values
// live and fewer of them go to the stack.
void GifEncoder::run(Cursor c, const ColourMap& colours, const std::uint8_t* start) {
  std::uint16_t current = c.current;
  std::uint32_t at = c.at;  // the next pixel to take
  std::uint8_t* output = output_;
  std::uint64_t bits = bits_;
  int bitCount = bitCount_, codeWidth = codeWidth_;
  std::uint16_t nextCode = nextCode_;
  std::size_t touched = touched_, chainEnd = chainEnd_;
  const int rootBits = rootBits_;
  std::uint16_t* const child = child_.get();
  std::uint32_t* const touchedEntries = touchedEntries_.get();
  Chain* const chains = chains_.data();
  std::uint16_t* const chainCodes = chainCodes_.data();
  const std::uint32_t* const pixels = pixels_.get();
  const std::uint32_t* const endMark = pixels + listed_ - 1;
  std::uint8_t indexOf[16];  // on the stack: no register taken for it
  std::memcpy(indexOf, colours.indexOf, sizeof indexOf);
  const auto symbolOf = [&](std::uint32_t pixel) {
    return static_cast<std::uint16_t>(indexOf[pixel & ((1u << ColourBits) - 1)]);
  };
  // A stretch of black only comes where the frame has black, which is then symbol 0 (the colours
  // stand in ascending order).
  constexpr std::uint16_t BlackAlone = 0;

  // The first code that does not fit the width. Codes stop below 4096, so the width stops at 12.
  unsigned widthLimit = 1u << codeWidth;
  // A code goes out in the current width, low bit first: eight bytes stored, as many kept as
  // are complete (at most two). The width grows once the next code to be assigned no longer
  // fits it: the decoder, one entry behind, reads the code after next in the new width.
  const auto emit = [&](std::uint16_t code) {
    bits |= std::uint64_t{code} << bitCount;
    bitCount += codeWidth;
    std::uint64_t bytes = bits;
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    std::memcpy(output, &bytes, sizeof bytes);
    const int complete = bitCount >> 3;
    output += complete;
    bits >>= 8 * complete;
    bitCount &= 7;
    if (nextCode >= widthLimit) [[unlikely]]
      widthLimit = 1u << ++codeWidth;
  };
  // The dictionary full when an entry is due: cleared (the way that clears), or kept and where
  // to go on from noted the first time (the pixel event, the next pixel, the string then).
  const auto whenFull = [&](std::size_t event, std::uint32_t next, std::uint16_t then) {
    if (clearWhenFull_) {
      emit(clearCode_);
      touched_ = touched;
      resetDictionary();
      touched = 0;
      chainEnd = chainEnd_;
      nextCode = nextCode_;
      codeWidth = codeWidth_;
      widthLimit = 1u << codeWidth;
    } else if (!filled_) {
      filled_ = true;
      resume_ = {
          {event, next, then, true}, static_cast<std::size_t>(output - start), bits, bitCount};
    }
  };
  // The entry base + one black more than its chain holds, the chain's next member.
  const auto addBlack = [&](std::uint16_t base, std::size_t event, std::uint32_t next) {
    if (nextCode >= DictionaryLimit) [[unlikely]] {
      whenFull(event, next, BlackAlone);
      return;
    }
    Chain& chain = chains[base];
    if (chain.length == chain.room) [[unlikely]]
      growChain(chain, chainEnd);
    chainCodes[chain.start + chain.length++] = nextCode;
    chain.last = nextCode++;
  };
  // The entry of a string and a symbol other than black, at entry of child; the base of a chain.
  const auto addColoured = [&](std::uint32_t entry, std::uint16_t symbol, std::size_t event,
                               std::uint32_t next) {
    if (nextCode >= DictionaryLimit) [[unlikely]] {
      whenFull(event, next, symbol);
      return;
    }
    child[entry] = nextCode;
    touchedEntries[touched++] = entry;
    chains[nextCode++] = {static_cast<std::uint16_t>(chainEnd), 0, FirstRoom, 0};
    chainEnd += FirstRoom;
  };

  const std::uint32_t* p = pixels + c.event;
  if (!c.started) {  // the first pixel is the first string
    if (*p >> ColourBits > 0) {
      current = BlackAlone;
    } else {
      current = symbolOf(*p);
      ++p;
    }
    at = 1;
  }
  for (;; ++p) {
    // The stretch of black before pixel p: as far along the chain of current as it goes, then
    // on from black alone.
    const std::uint32_t pixel = *p;
    std::uint32_t stretch = (pixel >> ColourBits) - at;
    at = pixel >> ColourBits;
    // Current is a string that does not end in black here (or black alone): the base of a chain.
    while (stretch > 0) {
      const std::uint16_t base = current;
      const Chain chain = chains[base];
      if (stretch <= chain.length) {
        current = chainCodes[chain.start + stretch - 1];
        break;
      }
      // The chain's last member, or (the chain empty) base itself.
      const auto some = static_cast<std::uint16_t>(0u - unsigned{chain.length != 0});
      current = static_cast<std::uint16_t>((chain.last & some) | (base & ~some));
      stretch -= chain.length;
      emit(current);
      --stretch;
      addBlack(base, static_cast<std::size_t>(p - pixels), at - stretch);
      current = BlackAlone;
    }
    if (p == endMark) [[unlikely]]
      break;
    const std::uint16_t symbol = symbolOf(pixel);
    ++at;
    const std::uint32_t entry = (std::uint32_t{current} << rootBits) + symbol;
    if (const std::uint16_t longer = child[entry]; longer != 0) {
      current = longer;
      continue;
    }
    emit(current);
    addColoured(entry, symbol, static_cast<std::size_t>(p - pixels) + 1, at);
    current = symbol;
  }
  emit(current);
  emit(static_cast<std::uint16_t>(clearCode_ + 1));
  if (bitCount > 0) *output++ = static_cast<std::uint8_t>(bits);
  output_ = output;
  chainEnd_ = chainEnd;
  bits_ = bits;
  bitCount_ = bitCount;
  codeWidth_ = codeWidth;
  nextCode_ = nextCode;
  touched_ = touched;
}

void GifEncoder::resetDictionary() {
  for (std::size_t i = 0; i < touched_; ++i) child_[touchedEntries_[i]] = 0;
  touched_ = 0;
  chainEnd_ = 0;
  for (std::uint16_t root = 0; root < clearCode_; ++root) {
    chains_[root] = {static_cast<std::uint16_t>(chainEnd_), 0, FirstRoom, 0};
    chainEnd_ += FirstRoom;
  }
  nextCode_ = static_cast<std::uint16_t>(clearCode_ + 2);
  codeWidth_ = rootBits_ + 1;
}

// A chain that has no room for one more moves to twice the room at the end. Each chain takes
// at most twice its first room and four times its members, so all of them at most four times
// the codes.
void GifEncoder::growChain(Chain& chain, std::size_t& end) {
  std::copy_n(chainCodes_.begin() + chain.start, chain.length, chainCodes_.begin() + end);
  chain.start = static_cast<std::uint16_t>(end);
  chain.room = static_cast<std::uint16_t>(2 * chain.room);
  end += chain.room;
}

// The clear code that starts a frame or the way that clears, in the width the coder has then.
void GifEncoder::emitClear() {
  std::uint64_t bytes = bits_ | std::uint64_t{clearCode_} << bitCount_;
  bitCount_ += codeWidth_;
  for (; bitCount_ >= 8; bitCount_ -= 8, bytes >>= 8) *output_++ = static_cast<std::uint8_t>(bytes);
  bits_ = bytes;
}

}  // namespace veltra::host
