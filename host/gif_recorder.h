// --record: every frame into a looping animated GIF89a whose global palette is defaultPalette,
// each frame shown for 2/100 s.
//
// A frame stores only the rectangle that changed since the frame before, drawn over it (disposal
// "leave in place"); inside that rectangle the pixels that did not change are transparent,
// through a colour the frame's changed pixels do not use. The image data is compressed here, in
// one pass over the rectangle that steps over each run of unchanged pixels at once; giflib
// writes the file around the compressed data. The spiral changes some ten thousand pixels a
// frame, spread over nearly the whole screen, so even so a frame costs several times what
// drawing it does: the frames are therefore compressed on worker threads, each frame against a
// copy of the one before, and written in order.
//
// The file is written under a temporary name beside the target and renamed when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/capture_display.h"

namespace veltra::host {

class GifRecorder final : public FrameRecorder {
 public:
  // Opens the temporary file; a failure shows in finish(). With no worker threads the frames
  // are compressed on the caller's thread.
  explicit GifRecorder(std::string path, unsigned workerThreads = defaultWorkerThreads());
  ~GifRecorder() override;  // a recording never finished leaves nothing behind
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Every frame, as it stands after its poll. Waits only when the workers are that far behind.
  void addFrame(const Screen& screen) override;
  // Adds the last picture, completes the file and gives it its name; false on any failure.
  bool finish(const Screen& screen) override;

  // One fewer than the machine's hardware threads, at most 6.
  static unsigned defaultWorkerThreads();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltra::host
