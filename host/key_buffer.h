// The BIOS keyboard buffer on this host: a bounded FIFO of (character, scan) pairs that the
// host's key sources fill (window events, the terminal) and the program thread reads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "runtime/ports.h"

namespace veltra::host {

class KeyBuffer final : public KeySource {
 public:
  // The PC's buffer holds 15 keys; a key typed into a full buffer is lost.
  static constexpr std::size_t Capacity = 15;

  // From the host's event thread. False when the buffer is full and the key was dropped.
  bool push(KeyRecord key);
  // Wakes a program waiting for a key: that wait, and every later one, ends the program in
  // order (endProgram) instead of returning.
  void requestEnd() override;

  bool takeKey(KeyRecord& key) override;
  KeyRecord waitForKey() override;
  void discardAll() override;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  KeyRecord keys_[Capacity]{};
  std::size_t head_ = 0, count_ = 0;
  bool endRequested_ = false;
};

}  // namespace veltra::host
