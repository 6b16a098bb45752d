#include "host/capture/gif_file.h"

#include <algorithm>
#include <bit>

#include "runtime/screen.h"

namespace veltra::host {

namespace {

constexpr int FrameDelay = 2;  // hundredths of a second
constexpr int DisposalLeaveInPlace = 1;
constexpr std::uint64_t GlobalTableOffset = 13;  // after the signature and screen descriptor

// The RGB of each colour number in colourAt, three bytes an entry.
void fillTable(const std::uint8_t* colourAt, int entries, std::uint8_t* table) {
  for (int i = 0; i < entries; ++i) {
    const DacColour c = defaultPalette[colourAt[i] & 0x0F];
    table[3 * i] = eightBitIntensity(c.red);
    table[3 * i + 1] = eightBitIntensity(c.green);
    table[3 * i + 2] = eightBitIntensity(c.blue);
  }
}

void putWord(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

}  // namespace

bool GifFileWriter::begin() {
  if (!file_.rewritable()) {  // the palette's order, for good
    for (int i = 0; i < 16; ++i) globalColourAt_[i] = static_cast<std::uint8_t>(i);
    taken_ = placed_ = 0xFFFF;
  }
  std::uint8_t screen[13] = {'G', 'I', 'F', '8', '9', 'a'};
  putWord(screen + 6, ScreenWidth);
  putWord(screen + 8, ScreenHeight);
  screen[10] = 0xF3;  // a global table of 16, colour resolution 8 bits
  static const std::uint8_t Loop[19] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                        'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  std::uint8_t identity[16];
  for (int i = 0; i < 16; ++i) identity[i] = static_cast<std::uint8_t>(i);
  return file_.write(screen, sizeof screen) && writeColourTable(identity, 16) &&
         file_.write(Loop, sizeof Loop);  // loop for ever (count 0)
}

bool GifFileWriter::writeColourTable(const std::uint8_t* colourAt, int entries) {
  std::uint8_t table[16 * 3];
  fillTable(colourAt, entries, table);
  return file_.write(table, static_cast<std::size_t>(3 * entries));
}

// Each colour of the frame either stands at its index in the global table already, or is not
// placed yet and its index is free.
bool GifFileWriter::agreesWithGlobal(const ColourMap& colours) const {
  for (int i = 0; i < colours.count; ++i) {
    const std::uint8_t colour = colours.colourAt[i];
    if ((placed_ >> colour & 1) != 0 ? globalColourAt_[i] != colour || (taken_ >> i & 1) == 0
                                     : (taken_ >> i & 1) != 0)
      return false;
  }
  return true;
}

bool GifFileWriter::addFrame(const EncodedFrame& frame) {
  const bool global = agreesWithGlobal(frame.colours);
  if (global) {
    for (int i = 0; i < frame.colours.count; ++i) {
      globalColourAt_[i] = frame.colours.colourAt[i];
      taken_ |= static_cast<std::uint16_t>(1u << i);
      placed_ |= static_cast<std::uint16_t>(1u << frame.colours.colourAt[i]);
    }
  }
  const Rect& r = frame.rect;
  std::uint8_t header[18] = {0x21, 0xF9, 4, DisposalLeaveInPlace << 2, 0, 0, 0, 0, 0x2C};
  putWord(header + 4, FrameDelay);
  putWord(header + 9, r.left);
  putWord(header + 11, r.top);
  putWord(header + 13, r.width());
  putWord(header + 15, r.height());
  const int entries = 1 << frame.minimumCodeSize;
  header[17] = global ? 0 : static_cast<std::uint8_t>(0x80 | (frame.minimumCodeSize - 1));
  if (!file_.write(header, sizeof header)) return false;
  if (!global) {
    std::uint8_t colourAt[16] = {};
    std::copy_n(frame.colours.colourAt, frame.colours.count, colourAt);
    if (!writeColourTable(colourAt, entries)) return false;
  }
  const auto codeSize = static_cast<std::uint8_t>(frame.minimumCodeSize);
  if (!file_.write(&codeSize, 1)) return false;
  // The data in sub-blocks of at most 255 bytes, each after its length; an empty one ends it.
  for (std::size_t at = 0; at < frame.size; at += 255) {
    const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(255, frame.size - at));
    if (!file_.write(&length, 1) || !file_.write(frame.bytes.get() + at, length)) return false;
  }
  static const std::uint8_t End = 0;
  return file_.write(&End, 1);
}

bool GifFileWriter::end() {
  static const std::uint8_t Trailer = 0x3B;
  if (!file_.write(&Trailer, 1)) return false;
  if (!file_.rewritable()) return true;
  int colour = 0;
  for (int i = 0; i < 16; ++i) {
    if ((taken_ >> i & 1) != 0) continue;
    while ((placed_ >> colour & 1) != 0) ++colour;
    globalColourAt_[i] = static_cast<std::uint8_t>(colour);
    placed_ |= static_cast<std::uint16_t>(1u << colour);
  }
  std::uint8_t table[16 * 3];
  fillTable(globalColourAt_, 16, table);
  return file_.rewrite(GlobalTableOffset, table, sizeof table);
}

}  // namespace veltra::host
