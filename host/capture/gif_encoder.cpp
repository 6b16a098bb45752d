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

// One run of the coder: the pixels from a cursor on to the end of the frame, in the encoder's
// dictionary and output.
//
// The state that changes with every code (the output, the bits not yet out, the code width, the
// next code) lives in this value, made on the stack of one run and put back into the encoder at
// its end: as the encoder's members, every byte stored would make the compiler load them all
// again, since a byte store may change any object, while a value whose address never leaves the
// run stays in registers (so no step hands out the address of a part of it). What happens only
// when the dictionary is full works on the encoder's members, so that the loop has few values
// live and fewer of them go to the stack.
class GifEncoder::Coder {
 public:
  Coder(GifEncoder& encoder, const ColourMap& colours, const std::uint8_t* start)
      : encoder_(encoder),
        start_(start),
        output_(encoder.output_),
        bits_(encoder.bits_),
        bitCount_(encoder.bitCount_),
        codeWidth_(encoder.codeWidth_),
        widthLimit_(1u << codeWidth_),
        nextCode_(encoder.nextCode_),
        touched_(encoder.touched_),
        chainEnd_(encoder.chainEnd_),
        rootBits_(encoder.rootBits_),
        child_(encoder.child_.get()),
        touchedEntries_(encoder.touchedEntries_.get()),
        chains_(encoder.chains_.data()),
        chainCodes_(encoder.chainCodes_.data()),
        pixels_(encoder.pixels_.get()),
        endMark_(pixels_ + encoder.listed_ - 1) {
    std::memcpy(indexOf_, colours.indexOf, sizeof indexOf_);
  }

  // Codes the frame from `from` on, ends it with the end code and puts the state back.
  void codeFrom(Cursor from) {
    current_ = from.current;
    at_ = from.at;
    const std::uint32_t* p = pixels_ + from.event;
    if (!from.started) p = takeFirstPixel(p);
    for (;; ++p) {
      const std::uint32_t pixel = *p;
      takeBlackBefore(pixel, p);
      if (p == endMark_) [[unlikely]]
        break;
      takePixel(pixel, p);
    }
    finish();
  }

 private:
  // A stretch of black only comes where the frame has black, which is then symbol 0 (the colours
  // stand in ascending order).
  static constexpr std::uint16_t BlackAlone = 0;

  std::uint16_t symbolOf(std::uint32_t pixel) const {
    return static_cast<std::uint16_t>(indexOf_[pixel & ((1u << ColourBits) - 1)]);
  }

  // The first pixel is the first string: black alone where the frame starts in black, else the
  // pixel listed first, which is then taken.
  const std::uint32_t* takeFirstPixel(const std::uint32_t* p) {
    if (*p >> ColourBits > 0) {
      current_ = BlackAlone;
    } else {
      current_ = symbolOf(*p);
      ++p;
    }
    at_ = 1;
    return p;
  }

  // The stretch of black before `pixel` (listed at p): as far along the chain of the current
  // string as it goes, then on from black alone.
  void takeBlackBefore(std::uint32_t pixel, const std::uint32_t* p) {
    std::uint32_t stretch = (pixel >> ColourBits) - at_;
    at_ = pixel >> ColourBits;
    // The current string does not end in black here (or is black alone): the base of a chain.
    while (stretch > 0) {
      const std::uint16_t base = current_;
      const Chain chain = chains_[base];
      if (stretch <= chain.length) {
        current_ = chainCodes_[chain.start + stretch - 1];
        break;
      }
      // The chain's last member, or (the chain empty) base itself.
      const auto some = static_cast<std::uint16_t>(0u - unsigned{chain.length != 0});
      current_ = static_cast<std::uint16_t>((chain.last & some) | (base & ~some));
      stretch -= chain.length;
      emit(current_);
      --stretch;
      addBlack(base, static_cast<std::size_t>(p - pixels_), at_ - stretch);
      current_ = BlackAlone;
    }
  }

  // The pixel listed at p, which is not black: the current string goes on with it where the
  // dictionary knows the longer string; else the current string goes out, the longer one
  // becomes an entry, and the pixel alone is the current string.
  void takePixel(std::uint32_t pixel, const std::uint32_t* p) {
    const std::uint16_t symbol = symbolOf(pixel);
    ++at_;
    const std::uint32_t entry = (std::uint32_t{current_} << rootBits_) + symbol;
    if (const std::uint16_t longer = child_[entry]; longer != 0) {
      current_ = longer;
      return;
    }
    emit(current_);
    addColoured(entry, symbol, static_cast<std::size_t>(p - pixels_) + 1, at_);
    current_ = symbol;
  }

  // A code goes out in the current width, low bit first: eight bytes stored, as many kept as
  // are complete (at most two). The width grows once the next code to be assigned no longer
  // fits it: the decoder, one entry behind, reads the code after next in the new width. Codes
  // stop below 4096, so the width stops at 12.
  void emit(std::uint16_t code) {
    bits_ |= std::uint64_t{code} << bitCount_;
    bitCount_ += codeWidth_;
    std::uint64_t bytes = bits_;
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    std::memcpy(output_, &bytes, sizeof bytes);
    const int complete = bitCount_ >> 3;
    output_ += complete;
    bits_ >>= 8 * complete;
    bitCount_ &= 7;
    if (nextCode_ >= widthLimit_) [[unlikely]]
      widthLimit_ = 1u << ++codeWidth_;
  }

  // The dictionary full when an entry is due: cleared (the way that clears), or kept and where
  // to go on from noted the first time (the pixel event, the next pixel, the string then).
  void whenFull(std::size_t event, std::uint32_t next, std::uint16_t then) {
    GifEncoder& e = encoder_;
    if (e.clearWhenFull_) {
      emit(e.clearCode_);
      e.touched_ = touched_;
      e.resetDictionary();
      touched_ = 0;
      chainEnd_ = e.chainEnd_;
      nextCode_ = e.nextCode_;
      codeWidth_ = e.codeWidth_;
      widthLimit_ = 1u << codeWidth_;
    } else if (!e.filled_) {
      e.filled_ = true;
      e.resume_ = {
          {event, next, then, true}, static_cast<std::size_t>(output_ - start_), bits_, bitCount_};
    }
  }

  // The entry base + one black more than its chain holds, the chain's next member.
  void addBlack(std::uint16_t base, std::size_t event, std::uint32_t next) {
    if (nextCode_ >= DictionaryLimit) [[unlikely]] {
      whenFull(event, next, BlackAlone);
      return;
    }
    Chain& chain = chains_[base];
    if (chain.length == chain.room) [[unlikely]]
      chainEnd_ = encoder_.growChain(chain, chainEnd_);
    chainCodes_[chain.start + chain.length++] = nextCode_;
    chain.last = nextCode_++;
  }

  // The entry of a string and a symbol other than black, at `entry` of child_; the base of a
  // chain.
  void addColoured(std::uint32_t entry, std::uint16_t symbol, std::size_t event,
                   std::uint32_t next) {
    if (nextCode_ >= DictionaryLimit) [[unlikely]] {
      whenFull(event, next, symbol);
      return;
    }
    child_[entry] = nextCode_;
    touchedEntries_[touched_++] = entry;
    chains_[nextCode_++] = {static_cast<std::uint16_t>(chainEnd_), 0, FirstRoom, 0};
    chainEnd_ += FirstRoom;
  }

  // The last string, the end code and the last byte begun; the state back into the encoder.
  void finish() {
    emit(current_);
    emit(static_cast<std::uint16_t>(encoder_.clearCode_ + 1));
    if (bitCount_ > 0) *output_++ = static_cast<std::uint8_t>(bits_);
    GifEncoder& e = encoder_;
    e.output_ = output_;
    e.chainEnd_ = chainEnd_;
    e.bits_ = bits_;
    e.bitCount_ = bitCount_;
    e.codeWidth_ = codeWidth_;
    e.nextCode_ = nextCode_;
    e.touched_ = touched_;
  }

  GifEncoder& encoder_;
  const std::uint8_t* const start_;  // of the frame's output: where a resume's offset counts from
  // Where coding stands: the string taken so far, and the next pixel to take.
  std::uint16_t current_ = 0;
  std::uint32_t at_ = 0;
  // The output, the bits not yet out, the code width and the first code that does not fit it.
  std::uint8_t* output_;
  std::uint64_t bits_;
  int bitCount_, codeWidth_;
  unsigned widthLimit_;
  // The dictionary: the next code, the entries of child_ set, the end of the chains' room.
  std::uint16_t nextCode_;
  std::size_t touched_, chainEnd_;
  const int rootBits_;
  std::uint16_t* const child_;
  std::uint32_t* const touchedEntries_;
  Chain* const chains_;
  std::uint16_t* const chainCodes_;
  // The pixels listed, the end mark last.
  const std::uint32_t* const pixels_;
  const std::uint32_t* const endMark_;
  std::uint8_t indexOf_[16];
};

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
  Coder(*this, out.colours, out.bytes.get()).codeFrom(Cursor{});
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
  Coder(*this, out.colours, out.bytes.get()).codeFrom(from.cursor);
  const auto tail = static_cast<std::size_t>(output_ - tail_.get());
  if (from.offset + tail < out.size) {
    std::memcpy(out.bytes.get() + from.offset, tail_.get(), tail);
    out.size = from.offset + tail;
  }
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

// A chain that has no room for one more moves to twice the room at `end`, which is returned
// past it. Each chain takes
// at most twice its first room and four times its members, so all of them at most four times
// the codes.
std::size_t GifEncoder::growChain(Chain& chain, std::size_t end) {
  std::copy_n(chainCodes_.begin() + chain.start, chain.length, chainCodes_.begin() + end);
  chain.start = static_cast<std::uint16_t>(end);
  chain.room = static_cast<std::uint16_t>(2 * chain.room);
  return end + chain.room;
}

// The clear code that starts a frame or the way that clears, in the width the coder has then.
void GifEncoder::emitClear() {
  std::uint64_t bytes = bits_ | std::uint64_t{clearCode_} << bitCount_;
  bitCount_ += codeWidth_;
  for (; bitCount_ >= 8; bitCount_ -= 8, bytes >>= 8) *output_++ = static_cast<std::uint8_t>(bytes);
  bits_ = bytes;
}

}  // namespace veltra::host
