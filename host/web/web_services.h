// The page's stand-ins for the DOS services: the console (standard input and output), the
// printer, the clock, the short delay and the keyboard buffer that waits by giving the browser
// its turn.
#pragma once

#include <functional>

#include "host/key_buffer.h"
#include "runtime/ports.h"

namespace veltra::host::web {

// Standard input and output are the console: output is shown on the page (and drawn on the
// graphics screen by the run time while that is up); keys come from the page's keyboard.
class WebConsole final : public Console {
 public:
  void writeOutput(const std::uint8_t* bytes, std::size_t count) override;
  int readInputByte() override { return -1; }
  bool inputIsConsole() const override { return true; }
  bool outputIsConsole() const override { return true; }
};

// The printer is a panel of the page, which offers the echoed text as a download. It is
// always ready.
class WebPrinter final : public Printer {
 public:
  std::uint16_t write(const std::uint8_t* bytes, std::size_t count) override;
};

class WebClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override;
};

class WebDelay final : public Delay {
 public:
  explicit WebDelay(std::function<void()> afterYield) : afterYield_(std::move(afterYield)) {}
  void pause(std::chrono::milliseconds duration) override;

 private:
  std::function<void()> afterYield_;
};

// The BIOS buffer filled from the page's key events. A wait gives the browser its turn until a
// key arrives.
class WebKeys final : public KeySource {
 public:
  explicit WebKeys(std::function<void()> afterYield) : afterYield_(std::move(afterYield)) {}

  KeyBuffer& buffer() { return buffer_; }

  bool takeKey(KeyRecord& key) override { return buffer_.takeKey(key); }
  KeyRecord waitForKey() override;
  void discardAll() override { buffer_.discardAll(); }
  void requestEnd() override { endRequested_ = true; }

 private:
  KeyBuffer buffer_;
  std::function<void()> afterYield_;
  bool endRequested_ = false;
};

}  // namespace veltra::host::web
