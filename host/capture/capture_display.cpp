#include "host/capture/capture_display.h"

#include <cstdio>
#include <utility>

#include "host/capture/png_writer.h"

namespace veltra::host {

void CaptureDisplay::screenshotTo(CaptureTarget target) {
  screenshotUnwritten_.emplace(target.path());
  screenshot_ = std::move(target);
}

void CaptureDisplay::recordInto(FrameRecorder& recorder, const std::string& path) {
  recorder_ = &recorder;
  recording_ = true;
  recordingUnwritten_.emplace(path);
}

void CaptureDisplay::present(const Screen& screen, Moment moment) {
  inner_.present(screen, moment);
  if (moment != Moment::Frame) return;
  ++frames_;
  if (recording_ && !recorder_->addFrame(screen)) {
    report(recorder_->error());
    recording_ = false;
    recordingUnwritten_.reset();
  }
  if (onFrame) onFrame(frames_);
}

void CaptureDisplay::closeGraphics(const Screen& screen) {
  writeCaptures(screen);
  inner_.closeGraphics(screen);
}

void CaptureDisplay::requestEnd() {
  if (recorder_ != nullptr) recorder_->endComing();
  inner_.requestEnd();
}

// The screenshot first: it takes a few milliseconds, the recording's last frames may take
// longer, and an end at once meanwhile leaves the one written and names the other.
void CaptureDisplay::writeCaptures(const Screen& screen) {
  std::string error;
  if (screenshot_ && !writeScreenshotPng(screen, std::move(*screenshot_), &error)) report(error);
  screenshot_.reset();
  screenshotUnwritten_.reset();
  if (recording_ && !recorder_->finish(screen)) report(recorder_->error());
  recording_ = false;
  recordingUnwritten_.reset();
}

void CaptureDisplay::report(const std::string& error) {
  std::fprintf(stderr, "veltra: %s\n", error.c_str());
  failed_ = true;
}

}  // namespace veltra::host
