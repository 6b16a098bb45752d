// The page as the host of one run: its canvas, its keyboard, its console, printer and clock,
// the waits that give the browser its turn, all made together (the plan's DisplayKind::Page).
// While it lives, the page's key events are taken in after every turn of the browser.
#pragma once

#include <memory>

#include "host/web/web_display.h"
#include "host/web/web_keys.h"
#include "host/web/web_services.h"

namespace veltra::host::web {

class PageHost {
 public:
  // everyAnimationFrame: as WebDisplay's. pageKeys: the page's key events are the program's
  // keys (else they are dropped: a script types the keys).
  PageHost(KeyboardState& keyboard, bool everyAnimationFrame, bool pageKeys);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  WebDisplay& display() { return display_; }
  KeySource& keys() { return keys_; }
  Console& console() { return console_; }
  Clock& clock() { return clock_; }
  Printer& printer() { return printer_; }
  Delay& delay() { return delay_; }
  PaceClock& paceClock() { return paceClock_; }

 private:
  void takeKeyEvents();

  WebDisplay display_;
  WebKeys keys_;
  std::unique_ptr<WebKeyboard> keyboard_;  // null: the page's keys are dropped
  WebConsole console_;
  WebClock clock_;
  WebPrinter printer_;
  WebDelay delay_;
  WebPaceClock paceClock_;
};

}  // namespace veltra::host::web
