/*
 * Holds the keys in a ring guarded by one mutex: the next key goes to (head_ + count_) % Capacity,
 * so with head_ 13 and 4 keys held it lands at index 2.
 */
#include "host/key_buffer.h"

#include "runtime/errors.h"

namespace veltra::host {

bool KeyBuffer::push(KeyRecord key) {
  {
    std::lock_guard lock(mutex_);
    if (count_ == Capacity) return false;
    keys_[(head_ + count_) % Capacity] = key;
    ++count_;
  }
  arrived_.notify_one();
  return true;
}

void KeyBuffer::requestEnd() {
  {
    std::lock_guard lock(mutex_);
    endRequested_ = true;
  }
  arrived_.notify_all();
}

bool KeyBuffer::takeKey(KeyRecord& key) {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  key = keys_[head_];
  head_ = (head_ + 1) % Capacity;
  --count_;
  return true;
}

KeyRecord KeyBuffer::waitForKey() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return count_ > 0 || endRequested_; });
  // Tested before the keys, so an end request wins even over buffered ones; endProgram runs with
  // the mutex released.
  if (endRequested_) {
    lock.unlock();
    endProgram();
  }
  const KeyRecord key = keys_[head_];
  head_ = (head_ + 1) % Capacity;
  --count_;
  return key;
}

void KeyBuffer::discardAll() {
  std::lock_guard lock(mutex_);
  head_ = 0;
  count_ = 0;
}

}  // namespace veltra::host
