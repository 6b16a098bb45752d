// The page's stand-ins for the DOS services: the console (standard input and output), the
// printer, the clock, the short delay, the frame-rate limit's clock and the keyboard buffer
// that waits by giving the browser its turn. Every wait gives the browser its turn, after
// which the page's key events are taken in (pageAfterEveryTurn).
#pragma once

#include "host/key_buffer.h"
#include "host/time/pace_clock.h"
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
  void pause(std::chrono::milliseconds duration) override;
};

// The page's steady time (performance.now()); a wait sleeps with the browser's timers, and
// lasts while the tab is hidden.
class WebPaceClock final : public PaceClock {
 public:
  time_point now() override;
  void sleepUntil(time_point when) override;
};

// The BIOS buffer filled from the page's key events. A wait gives the browser its turn until a
// key arrives.
class WebKeys final : public KeySource {
 public:
  KeyBuffer& buffer() { return buffer_; }

  bool takeKey(KeyRecord& key) override { return buffer_.takeKey(key); }
  KeyRecord waitForKey() override;
  void discardAll() override { buffer_.discardAll(); }
  void requestEnd() override { endRequested_ = true; }

 private:
  KeyBuffer buffer_;
  bool endRequested_ = false;
};

}  // namespace veltra::host::web
