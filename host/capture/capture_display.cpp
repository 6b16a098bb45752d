#include "host/capture/capture_display.h"

#include <cstdio>

#include "host/capture/png_writer.h"

namespace veltra::host {

void CaptureDisplay::present(const Screen& screen, Moment moment) {
  inner_.present(screen, moment);
  if (moment != Moment::Frame) return;
  ++frames_;
  if (recorder != nullptr && !recorder->addFrame(screen)) {
    report(recorder->error());
    recorder = nullptr;
  }
  if (onFrame) onFrame(frames_);
}

void CaptureDisplay::closeGraphics(const Screen& screen) {
  if (recorder != nullptr && !recorder->finish(screen)) report(recorder->error());
  recorder = nullptr;
  std::string error;
  if (!screenshotPath.empty() && !writeScreenshotPng(screen, screenshotPath, &error)) report(error);
  inner_.closeGraphics(screen);
}

void CaptureDisplay::report(const std::string& error) {
  std::fprintf(stderr, "veltra: %s\n", error.c_str());
  failed = true;
}

}  // namespace veltra::host
