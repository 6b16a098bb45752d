// The keys of a console: with no window, and standard input a Windows console, keys come from
// the console's key events (read one by one, without echo and without Ctrl+C's signal, so that
// Ctrl+C is the key 3 as on the PC; Ctrl+Break stays the console's break event). A reader thread
// passes each key through the keyboard hook and buffers what reaches the BIOS.
#pragma once

#include <thread>

#include "host/key_buffer.h"
#include "runtime/keyboard.h"

namespace veltra::host {

class ConsoleKeys {
 public:
  explicit ConsoleKeys(veltra::KeyboardState& keyboard);
  // Stops the reader and gives the console its mode back.
  ~ConsoleKeys();
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  KeyBuffer& buffer() { return buffer_; }

 private:
  void readLoop();

  veltra::KeyboardState& keyboard_;
  KeyBuffer buffer_;
  void* stop_ = nullptr;  // an event: the reader ends
  std::thread reader_;
};

}  // namespace veltra::host
