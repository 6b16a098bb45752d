// A display that stands in front of another and captures what it is shown: it counts frames
// (for the scripted keyboard), records them (--record) and keeps the last screen for the
// screenshot (--screenshot). A capture that fails says so on standard error at once, in one
// line, and is given up; the program goes on, and failed tells the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/ports.h"

namespace veltra::host {

class FrameRecorder {
 public:
  virtual ~FrameRecorder() = default;
  // Every frame, as it stands after its poll; false once the recording has failed and stopped.
  virtual bool addFrame(const Screen& screen) = 0;
  virtual bool finish(const Screen& screen) = 0;  // the last picture; false on failure
  virtual std::string error() const = 0;          // why it failed, in one line naming the file
};

class CaptureDisplay final : public Display {
 public:
  explicit CaptureDisplay(Display& inner) : inner_(inner) {}

  // Called after frame n (1-based) has been handed over, before its poll takes a key.
  std::function<void(std::uint64_t frame)> onFrame;
  std::string screenshotPath;         // empty: no screenshot
  FrameRecorder* recorder = nullptr;  // null: no recording (or no longer: it failed)
  bool failed = false;                // a capture could not be written

  bool openGraphics() override { return inner_.openGraphics(); }
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override;

  std::uint64_t frames() const { return frames_; }

 private:
  void report(const std::string& error);

  Display& inner_;
  std::uint64_t frames_ = 0;
};

}  // namespace veltra::host
