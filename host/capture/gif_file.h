// The recording's file around the frames' image data: a looping GIF89a of 640x480, each frame
// shown for 2/100 s and left in place for the next, which draws only the rectangle that changed.
//
// Each frame comes with its own small colour table (the colours in its rectangle, in ascending
// order: see host/gif_encoder.h). Where a frame's indices agree with those of the frames before,
// it uses the file's global table; the global table is completed at the end, the colours not
// yet placed after the others, and written over the one put first. A file that cannot be
// written over (a device or FIFO) has the palette's own order as its global table, and each
// frame that does not agree with it its own table.
#pragma once

#include <cstdint>

#include "host/capture/capture_file.h"
#include "host/capture/gif_encoder.h"

namespace veltra::host {

class GifFileWriter {
 public:
  explicit GifFileWriter(CaptureFile& file) : file_(file) {}

  // False when the file fails: its error() says why.
  bool begin();
  bool addFrame(const EncodedFrame& frame);
  bool end();

 private:
  bool agreesWithGlobal(const ColourMap& colours) const;
  bool writeColourTable(const std::uint8_t* colourAt, int entries);

  CaptureFile& file_;
  // The global table so far: the colour at each index, and which indices are taken.
  std::uint8_t globalColourAt_[16] = {};
  std::uint16_t taken_ = 0;   // bit i: index i is taken
  std::uint16_t placed_ = 0;  // bit c: colour c is at some index
};

}  // namespace veltra::host
