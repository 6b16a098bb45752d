// A display that stands in front of another and captures what it is shown: it counts frames
// (for the scripted keyboard), records them (--record) and keeps the last screen for the
// screenshot (--screenshot). A capture that fails says so on standard error at once, in one
// line, and is given up; the program goes on, and failed() tells the exit status.
//
// The captures are written on every end of the program: when it gives the display back, or,
// where it ended before its graphics screen was up, by writeCaptures afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/capture/capture_file.h"
#include "host/capture/capture_target.h"
#include "runtime/ports.h"

namespace veltra::host {

class FrameRecorder {
 public:
  virtual ~FrameRecorder() = default;
  // Every frame, as it stands after its poll; false once the recording has failed and stopped.
  virtual bool addFrame(const Screen& screen) = 0;
  virtual bool finish(const Screen& screen) = 0;  // the last picture; false on failure
  virtual std::string error() const = 0;          // why it failed, in one line naming the file
  // The program is about to end: what the recording waits for is bounded from now on. Any
  // thread, any time.
  virtual void endComing() {}
};

class CaptureDisplay final : public Display {
 public:
  explicit CaptureDisplay(Display& inner) : inner_(inner) {}

  // Called after frame n (1-based) has been handed over, before its poll takes a key.
  std::function<void(std::uint64_t frame)> onFrame;

  // Before the run: what to capture.
  void screenshotTo(CaptureTarget target);
  void recordInto(FrameRecorder& recorder, const std::string& path);

  bool openGraphics() override { return inner_.openGraphics(); }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override;
  void requestEnd() override;

  // The program has ended: the captures not written yet are written from screen.
  void writeCaptures(const Screen& screen);

  std::uint64_t frames() const { return frames_; }
  bool failed() const { return failed_; }  // a capture could not be written

 private:
  void report(const std::string& error);

  Display& inner_;
  std::uint64_t frames_ = 0;
  std::optional<CaptureTarget> screenshot_;
  std::optional<UnwrittenCapture> screenshotUnwritten_;
  FrameRecorder* recorder_ = nullptr;  // set before the run and kept, for requestEnd
  bool recording_ = false;             // false once finished or failed
  std::optional<UnwrittenCapture> recordingUnwritten_;
  bool failed_ = false;
};

}  // namespace veltra::host
