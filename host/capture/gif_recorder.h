// --record: every frame into a looping animated GIF (host/gif_file.h), each frame the rectangle
// that changed since the one before (host/gif_encoder.h).
//
// Compressing a frame costs several times what drawing it does, so the frames are compressed on
// worker threads, each against a copy of the one before, and written out in order by whichever
// worker finishes the next one: the program's thread only copies the screen. When the workers are
// behind, the program's thread compresses the next frame itself rather than wait. A worker with
// nothing to do looks for the next frame for a while before it sleeps, so that the program's
// thread seldom has to wake one.
//
// The file is a capture file (host/capture_file.h): complete under its name, or not there at
// all. A write that fails ends the recording at once; the program goes on.
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture_display.h"
#include "host/capture/capture_target.h"

namespace veltra::host {

class GifRecorder final : public FrameRecorder {
 public:
  // Opens the file; a failure shows in failed() at once. With no worker threads the frames are
  // compressed on the caller's thread.
  explicit GifRecorder(CaptureTarget target, unsigned workerThreads = defaultWorkerThreads());
  explicit GifRecorder(const std::string& path, unsigned workerThreads = defaultWorkerThreads());
  ~GifRecorder() override;  // a recording never finished leaves nothing behind
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Every frame, as it stands after its poll. False once the recording has failed.
  bool addFrame(const Screen& screen) override;
  // Adds the last picture, completes the file and gives it its name; false on any failure.
  bool finish(const Screen& screen) override;
  // The program ends: a device or FIFO has CaptureFile::EndWait to take what is left.
  void endComing() override;
  bool failed() const;
  std::string error() const override;  // one line: the file and why

  // One fewer than the processors this process may run on, at most 6: the program draws a
  // frame in about a sixth of the time that compressing one takes, so six keep up; more mostly
  // wait (8 and 10 were no faster, 14 slower).
  static unsigned defaultWorkerThreads();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltra::host
