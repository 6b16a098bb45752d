/*
 * Pictures change hands by swapping buffer pointers under one mutex, which also guards the three
 * flags; both threads wait on the same condition variable, each rechecking its own condition when
 * notified.
 */
#include "host/picture/frame_handoff.h"

#include <cstring>
#include <utility>

namespace veltra::host {

FrameHandoff::FrameHandoff() {
  for (auto& buffer : buffers_) buffer = std::make_unique<Screen>();
  filling_ = buffers_[0].get();
  waiting_ = buffers_[1].get();
  shown_ = buffers_[2].get();
}

void FrameHandoff::publish(const Screen& screen) {
  // Copied before locking, since after construction only publish touches filling_; the lock then
  // covers just the pointer swap.
  std::memcpy(filling_->pixels, screen.pixels, sizeof screen.pixels);
  std::lock_guard lock(mutex_);
  std::swap(filling_, waiting_);
  pictureWaiting_ = true;
  changed_.notify_all();
}

void FrameHandoff::waitUntilTaken() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pictureWaiting_ || !taking_; });
}

bool FrameHandoff::take() {
  std::lock_guard lock(mutex_);
  if (!pictureWaiting_) return false;
  std::swap(waiting_, shown_);
  pictureWaiting_ = false;
  changed_.notify_all();
  return true;
}

bool FrameHandoff::waitForPicture(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return pictureWaiting_ || woken_; });
  // Cleared whichever condition ended the wait, so wakes sent before this call, however many, cut
  // short one wait only.
  woken_ = false;
  return pictureWaiting_;
}

void FrameHandoff::wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  changed_.notify_all();
}

void FrameHandoff::stopTaking() {
  std::lock_guard lock(mutex_);
  taking_ = false;
  // Releases a program thread already blocked in waitUntilTaken, which would otherwise sleep on.
  changed_.notify_all();
}

void FrameHandoff::startTaking() {
  std::lock_guard lock(mutex_);
  taking_ = true;
}

}  // namespace veltra::host
