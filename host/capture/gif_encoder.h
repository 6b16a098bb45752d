// The image data of one recorded frame: GIF's LZW over the rectangle that changed, in the
// smallest code size and colour table that hold the colours in it.
//
// The program draws thin lines on black, so a frame is mostly stretches of black: the coder
// lists the pixels that are not black, and works on the stretches between them whole. Every
// string that goes on in black is kept as a chain (the string, then it with one black pixel
// more, and so on), so a stretch is taken in one step however far the dictionary knows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/capture/gif_frame_difference.h"

namespace veltra::host {

// The colours of a frame in a colour table: indexOf[colour] is where it stands, colourAt[i]
// what stands at i; count of them.
struct ColourMap {
  std::uint8_t indexOf[16] = {};
  std::uint8_t colourAt[16] = {};
  int count = 0;
};
// The colours of the set, in ascending order.
ColourMap colourMapOf(std::uint16_t colours);

struct EncodedFrame {
  Rect rect;
  ColourMap colours;
  int minimumCodeSize = 2;
  // The LZW data, not yet in sub-blocks: size bytes, in room for the most a frame can take
  // (pages not written to are never given memory).
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;

  EncodedFrame();
};

class GifEncoder {
 public:
  GifEncoder();

  // The frame now: the part that changed since before, or (before null) the whole picture. An
  // unchanged frame still has a pixel: the top left one.
  void encode(const PackedScreen& now, const PackedScreen* before, EncodedFrame& out);

 private:
  void listColouredPixels(const PackedScreen& now, const Rect& rect);
  // Where coding stands: the next pixel listed, the next pixel, the string taken so far.
  struct Cursor {
    std::size_t event = 0;
    std::uint32_t at = 0;
    std::uint16_t current = 0;
    bool started = false;
  };
  // A cursor and the output as they stood.
  struct Resume {
    Cursor cursor;
    std::size_t offset = 0;
    std::uint64_t bits = 0;
    int bitCount = 0;
  };
  void compress(EncodedFrame& out);
  class Coder;  // one run over the pixels listed, from a cursor to the end of the frame
  void resetDictionary();
  void emitClear();

  // The pixels of the frame that are not black, in order: where in the rectangle (counted along
  // its rows from 0) times 16 plus their colour; the last is an end mark at the rectangle's size.
  // (Room for every pixel; pages not written to are never given memory.)
  static constexpr int ColourBits = 4;
  std::unique_ptr<std::uint32_t[]> pixels_;
  std::size_t listed_ = 0;
  ColouredWords coloured_;     // of the rows in the rectangle
  std::uint16_t colours_ = 0;  // bit n: colour n is in the rectangle

  // The code of string prefix + symbol at (prefix << rootBits_) + symbol, for a symbol other
  // than black; 0 for none (no string code is below 6).
  // (Zero pages from the system: the part the frames' code sizes never reach takes no memory.)
  struct Free {
    void operator()(std::uint16_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint16_t[], Free> child_;
  // The entries of child_ set since the last reset, touched_ of them.
  std::unique_ptr<std::uint32_t[]> touchedEntries_;
  std::size_t touched_ = 0;
  // Black extensions: a string that does not end in black (or black alone) is the base of a
  // chain, whose k-th member is the code of the base and k black pixels. A stretch of black
  // always starts from a base: the string taken up to a pixel that is not black, or black
  // alone. A chain's members stand together in chainCodes_ from its start; a chain that outgrows
  // its room moves to twice the room at the end, so the room taken is at most four times the
  // 4096 codes.
  // The chain's last member is kept with it: a stretch of black mostly goes past the end of
  // the chain it starts from, and then takes the last member without a second load.
  struct Chain {
    std::uint16_t start = 0, length = 0, room = 0, last = 0;
  };
  std::size_t growChain(Chain& chain, std::size_t end);
  std::vector<Chain> chains_;  // by base
  std::vector<std::uint16_t> chainCodes_;
  std::size_t chainEnd_ = 0;
  int rootBits_ = 2;
  std::uint16_t clearCode_ = 4;
  std::uint16_t nextCode_ = 0;
  int codeWidth_ = 0;
  std::uint64_t bits_ = 0;
  int bitCount_ = 0;
  std::uint8_t* output_ = nullptr;
  // The dictionary filled (filled_), and where (resume_); the other way's output from there
  // (tail_).
  bool clearWhenFull_ = false, filled_ = false;
  Resume resume_;
  std::unique_ptr<std::uint8_t[]> tail_;
};

}  // namespace veltra::host
