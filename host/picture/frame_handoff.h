// The hand-off of complete pictures from the program thread to the thread that shows them.
//
// Three screen buffers pass between the two threads: the program copies a picture into its own
// buffer and swaps it with the one waiting to be shown; the showing thread swaps the waiting
// buffer with the one it shows. Neither thread ever reads a buffer the other writes, and a
// picture is handed over whole or not at all.
//
// Paced, the program waits after a frame until the showing thread has taken it, so the program
// runs at the display's rate and every frame is shown. Unpaced, the showing thread asks for a
// picture after each refresh and the program copies one only when asked: a frame nobody asked
// for costs one relaxed load.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "runtime/screen.h"

namespace veltra::host {

class FrameHandoff {
 public:
  FrameHandoff();

  // --- The program thread.
  // Copies screen into the program's buffer and hands it over in place of any picture still
  // waiting; a waitForPicture in progress returns.
  void publish(const Screen& screen);
  // Unpaced: whether the showing thread has asked for a picture since the last one published.
  // Clears the request.
  bool takeRequest() {
    if (!requested_.load(std::memory_order_relaxed)) return false;
    requested_.store(false, std::memory_order_relaxed);
    return true;
  }
  // Paced: returns once the picture waiting has been taken, or at once while nobody takes
  // pictures (stopTaking).
  void waitUntilTaken();

  // --- The showing thread.
  // Swaps the waiting picture in as the one shown; false when none waits.
  bool take();
  const Screen& shown() const { return *shown_; }
  // Unpaced: asks the program for its next picture.
  void request() { requested_.store(true, std::memory_order_relaxed); }
  // Sleeps until a picture waits, wake is called, or timeout passes; true when a picture waits.
  bool waitForPicture(std::chrono::milliseconds timeout);

  // --- Either thread.
  // Ends a waitForPicture in progress (or the next one) without a picture.
  void wake();
  // While nobody takes pictures (the window is not open, or its display is gone), the program
  // never waits for one to be taken.
  void stopTaking();
  void startTaking();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<Screen> buffers_[3];
  Screen* filling_;  // the program thread's
  Screen* waiting_;  // handed over, not yet taken
  Screen* shown_;    // the showing thread's
  bool pictureWaiting_ = false;
  bool woken_ = false;
  bool taking_ = false;
  std::atomic<bool> requested_{false};
};

}  // namespace veltra::host
