#include "host/gif_encoder.h"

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
constexpr std::uint8_t NoBlack = 0xFF;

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
constexpr std::size_t MaximumImageBytes =
    (ScreenWidth * ScreenHeight + ScreenWidth * ScreenHeight / 4000 + 4) * MaximumCodeWidth / 8 + 1;

EncodedFrame::EncodedFrame()
    : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(MaximumImageBytes)) {}

GifEncoder::GifEncoder()
    : where_(std::make_unique_for_overwrite<std::uint32_t[]>(ScreenWidth * ScreenHeight + 1)),
      colour_(std::make_unique_for_overwrite<std::uint8_t[]>(ScreenWidth * ScreenHeight + 1)),
      child_(static_cast<std::uint16_t*>(std::calloc(Codes << 4, sizeof(std::uint16_t)))),
      place_(Codes),
      chains_(Codes),
      chainCodes_(4 * Codes),
      tail_(std::make_unique_for_overwrite<std::uint8_t[]>(MaximumImageBytes)) {
  if (!child_) throw std::bad_alloc();
  touched_.reserve(Codes);
}

void GifEncoder::encode(const PackedScreen& now, const PackedScreen* before, EncodedFrame& out) {
  if (before == nullptr) {
    out.rect = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
  } else {
    out.rect = findChange(now, *before);
    if (out.rect.empty()) out.rect = {0, 0, 0, 0};
  }
  listColouredPixels(now, out.rect);
  out.colours = colourMapOf(colours_);
  out.minimumCodeSize =
      std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(out.colours.count - 1))));
  compress(out);
}

// Sixteen pixels at a time: a word of black alone is passed at one compare.
void GifEncoder::listColouredPixels(const PackedScreen& now, const Rect& rect) {
  std::uint32_t* where = where_.get();
  std::uint8_t* colour = colour_.get();
  std::uint16_t colours = 0;
  const int width = rect.width();
  const int firstByte = (rect.left / 16) * 8, lastByte = (rect.right / 16) * 8;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const std::uint8_t* row = now.rows[y];
    // Where pixel x of this row stands in the rectangle.
    const std::uint32_t origin = static_cast<std::uint32_t>((y - rect.top) * width - rect.left);
    for (int byte = firstByte; byte <= lastByte; byte += 8) {
      std::uint64_t word = sixteenAt(row, byte);
      if (word == 0) continue;
      const int x0 = 2 * byte;
      if (x0 < rect.left) word &= ~std::uint64_t{0} << (4 * (rect.left - x0));
      if (x0 + 15 > rect.right) word &= ~std::uint64_t{0} >> (4 * (x0 + 15 - rect.right));
      while (word != 0) {
        const int shift = std::countr_zero(word) & ~3;
        const auto c = static_cast<std::uint8_t>(word >> shift & 0xF);
        *where++ = origin + static_cast<std::uint32_t>(x0 + shift / 4);
        *colour++ = c;
        colours |= static_cast<std::uint16_t>(1u << c);
        word &= ~(std::uint64_t{0xF} << shift);
      }
    }
  }
  const auto size = static_cast<std::uint32_t>(width * rect.height());
  listed_ = static_cast<std::size_t>(where - where_.get());
  if (listed_ < size) colours |= 1;  // some black
  *where = size;                     // the end mark
  *colour = 0;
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
  black_ = (colours_ & 1) != 0 ? 0 : NoBlack;
  output_ = out.bytes.get();
  bits_ = 0;
  bitCount_ = 0;
  resetDictionary();
  emit(clearCode_);
  clearWhenFull_ = false;
  filled_ = false;
  run(Cursor{}, out.colours.indexOf, out.bytes.get());
  out.size = static_cast<std::size_t>(output_ - out.bytes.get());
  if (!filled_) return;

  const Resume from = resume_;
  output_ = tail_.get();
  bits_ = from.bits;
  bitCount_ = from.bitCount;
  codeWidth_ = MaximumCodeWidth;
  emit(clearCode_);
  resetDictionary();
  clearWhenFull_ = true;
  run(from.cursor, out.colours.indexOf, out.bytes.get());
  const auto tail = static_cast<std::size_t>(output_ - tail_.get());
  if (from.offset + tail < out.size) {
    std::memcpy(out.bytes.get() + from.offset, tail_.get(), tail);
    out.size = from.offset + tail;
  }
}

// Codes the pixels from the cursor on to the end of the frame.
void GifEncoder::run(Cursor c, const std::uint8_t* indexOf, const std::uint8_t* start) {
  std::uint16_t current = c.current;
  bool started = c.started;
  std::uint32_t at = c.at;  // the next pixel to take
  // Where to go on from when the dictionary has just filled.
  const auto noteFill = [&](std::size_t event, std::uint32_t next) {
    if (!fillNoted_) return;
    fillNoted_ = false;
    resume_ = {
        {event, next, current, true}, static_cast<std::size_t>(output_ - start), bits_, bitCount_};
  };
  for (std::size_t i = c.event; i < listed_; ++i) {
    // The stretch of black before pixel i: as far along the chain of current as it goes, then
    // on from black alone.
    std::size_t stretch = where_[i] - at;
    at = where_[i];
    if (stretch > 0 && !started) {
      current = black_;
      started = true;
      --stretch;
    }
    while (stretch > 0) {
      const Place place = place_[current];
      const Chain chain = chains_[place.base];
      const std::size_t taken = std::min<std::size_t>(stretch, chain.length - place.position);
      if (taken > 0) current = chainCodes_[chain.start + place.position + taken - 1];
      stretch -= taken;
      if (stretch == 0) break;
      emit(current);
      addEntry(current, black_);
      current = black_;
      --stretch;
      noteFill(i, static_cast<std::uint32_t>(at - stretch));
    }
    if (i + 1 == listed_) break;  // the end mark
    const std::uint8_t symbol = indexOf[colour_[i]];
    ++at;
    if (!started) {
      current = symbol;
      started = true;
    } else if (const std::uint16_t longer = child_[(std::size_t{current} << rootBits_) + symbol];
               longer != 0) {
      current = longer;
    } else {
      emit(current);
      addEntry(current, symbol);
      current = symbol;
      noteFill(i + 1, at);
    }
  }
  emit(current);
  emit(static_cast<std::uint16_t>(clearCode_ + 1));
  if (bitCount_ > 0) *output_++ = static_cast<std::uint8_t>(bits_);
}

void GifEncoder::resetDictionary() {
  for (const std::uint32_t entry : touched_) child_[entry] = 0;
  touched_.clear();
  chainEnd_ = 0;
  for (std::uint16_t root = 0; root < clearCode_; ++root) startChain(root);
  nextCode_ = static_cast<std::uint16_t>(clearCode_ + 2);
  codeWidth_ = rootBits_ + 1;
}

// A code goes out in the current width, low bit first. The width grows once the next code to
// be assigned no longer fits it: the decoder, one entry behind, reads the code after next in
// the new width.
inline void GifEncoder::emit(std::uint16_t code) {
  bits_ |= std::uint64_t{code} << bitCount_;
  bitCount_ += codeWidth_;
  while (bitCount_ >= 8) {
    *output_++ = static_cast<std::uint8_t>(bits_);
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  if (nextCode_ >= (1u << codeWidth_) && codeWidth_ < MaximumCodeWidth) ++codeWidth_;
}

void GifEncoder::startChain(std::uint16_t base) {
  place_[base] = {base, 0};
  chains_[base] = {};
}

// Prefix is always the longest string taken: for black, the last of its chain.
inline void GifEncoder::addEntry(std::uint16_t prefix, std::uint8_t symbol) {
  if (nextCode_ >= DictionaryLimit) {
    if (clearWhenFull_) {
      emit(clearCode_);
      resetDictionary();
    } else if (!filled_) {
      filled_ = fillNoted_ = true;
    }
    return;
  }
  const std::uint16_t code = nextCode_++;
  if (symbol != black_) {
    const std::uint32_t entry = (std::uint32_t{prefix} << rootBits_) + symbol;
    child_[entry] = code;
    touched_.push_back(entry);
    startChain(code);
    return;
  }
  const std::uint16_t base = place_[prefix].base;
  Chain& chain = chains_[base];
  if (chain.length == chain.room) {
    const auto room = static_cast<std::uint16_t>(chain.room == 0 ? 1 : 2 * chain.room);
    std::copy_n(&chainCodes_[chain.start], chain.length, &chainCodes_[chainEnd_]);
    chain.start = static_cast<std::uint16_t>(chainEnd_);
    chain.room = room;
    chainEnd_ += room;
  }
  chainCodes_[chain.start + chain.length++] = code;
  place_[code] = {base, chain.length};
}

}  // namespace veltra::host
