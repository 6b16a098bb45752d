/*
 * Forwards each screen to the inner display, and counts and records it only when the moment is a
 * frame.
 */
#include "host/capture_display.h"

#include <cstdio>

#include "host/png_writer.h"

namespace veltra::host {

void CaptureDisplay::present(const Screen& screen, Moment moment) {
  inner_.present(screen, moment);
  if (moment != Moment::Frame) return;
  ++frames_;
  if (recorder) recorder->addFrame(screen);
  if (onFrame) onFrame(frames_);
}

// A failed recording does not skip the screenshot, nor either failure the inner close.
void CaptureDisplay::closeGraphics(const Screen& screen) {
  if (recorder && !recorder->finish(screen)) failed = true;
  if (!screenshotPath.empty() && !writeScreenshotPng(screen, screenshotPath)) failed = true;
  inner_.closeGraphics(screen);
}

}  // namespace veltra::host
