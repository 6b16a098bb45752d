// --record: every frame into a looping animated GIF89a whose global palette is defaultPalette,
// each frame shown for 2/100 s.
//
// A frame stores only the rectangle that changed since the frame before, drawn over it (disposal
// "leave in place"); inside that rectangle the pixels that did not change are transparent,
// through a colour the frame's changed pixels do not use. The image data is compressed here,
// with a coder that passes over long runs of one colour in a step: the spiral changes a few
// thousand pixels a frame spread over nearly the whole screen, and compressing every pixel of
// that rectangle one by one would cost many times what drawing the frame does. giflib writes
// the file around it.
//
// The file is written under a temporary name beside the target and renamed when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/capture_display.h"

struct GifFileType;

namespace veltra::host {

class GifRecorder final : public FrameRecorder {
 public:
  // Opens the temporary file; a failure shows in finish().
  explicit GifRecorder(std::string path);
  ~GifRecorder() override;  // a recording never finished leaves nothing behind
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  void addFrame(const Screen& screen) override;
  // Adds the last picture, completes the file and gives it its name; false on any failure.
  bool finish(const Screen& screen) override;

  std::uint64_t framesWritten() const { return frames_; }

 private:
  // What changed since the picture shown: the bounding rectangle, and the colours it changed to.
  struct Change {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left: nothing changed
    std::uint16_t newColours = 0;                    // bit n: some pixel changed to colour n
  };
  static constexpr int NoTransparency = -1;

  bool open();
  void writeFrame(const Screen& screen);
  Change findChange(const Screen& screen) const;
  void takeChangedPixels(const Screen& screen, const Change& change, int transparent);
  void writeGraphicsControl(int transparent);
  void discard();

  // The compressor: GIF's LZW with 4-bit roots, codes of 5 to 12 bits, packed low bit first
  // into data sub-blocks of at most 255 bytes.
  void compress(const std::uint8_t* pixels, std::size_t count, std::uint8_t runColour);
  void resetDictionary();
  void emitCode(std::uint16_t code);
  void addString(std::uint16_t prefix, std::uint8_t pixel, bool extendsRun);
  void putByte(std::uint8_t byte);
  void flushBits();
  void writeBlock();

  std::string path_, tempPath_;
  std::FILE* file_ = nullptr;
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  bool finished_ = false;
  std::uint64_t frames_ = 0;

  std::unique_ptr<Screen> shown_;      // the picture as the GIF shows it after the last frame
  std::vector<std::uint8_t> indices_;  // the rectangle's pixels for the compressor

  // Dictionary: the code of prefix string + pixel, 0 for none (no string code is below 18).
  std::vector<std::uint16_t> child_;    // 4096 x 16
  std::vector<std::uint16_t> touched_;  // entries of child_ set since the last reset
  // runCode_[k]: the code of the string of k pixels of the run colour; all k up to longestRun_
  // are in the dictionary, since a run string is only ever added after the one just shorter.
  std::vector<std::uint16_t> runCode_;
  std::size_t longestRun_ = 1;
  std::uint8_t runColour_ = 0;
  std::uint16_t nextCode_ = 0;
  int codeWidth_ = 0;
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  std::uint8_t block_[256] = {};  // block_[0]: the sub-block's length
};

}  // namespace veltra::host
