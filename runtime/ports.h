// The ports of the run time: the small interfaces through which it reaches whatever stands in
// for DOS and the BIOS on this machine. The run time declares them; host/ implements them.
// Nothing here names SDL, X11, POSIX or the web.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace veltra {
struct Screen;
}

namespace veltra::host {

// The display adapter: shows a 640x480 screen of colour numbers through defaultPalette.
class Display {
 public:
  virtual ~Display() = default;
  // The graphics mode is requested: true when the 640x480 16-colour screen can be had
  // (a window opened, or the in-memory screen); false makes the mode switch fail.
  virtual bool openGraphics() = 0;
  // Why a screen is handed over: at every poll (a frame boundary; a pacing display may wait
  // here for its refresh), or because the program is about to wait for a key.
  enum class Moment : std::uint8_t { Frame, KeyWait };
  // The screen as it stands now is complete and may be shown or captured.
  virtual void present(const Screen& screen, Moment moment) = 0;
  // The end of the program: the graphics screen as it stands is final (screenshot time);
  // then the display is given back (the window closes).
  virtual void closeGraphics(const Screen& screen) = 0;
  // An end was asked for from outside (another thread): a display that could hold the program
  // up (a capture that waits for its reader) stops waiting for ever.
  virtual void requestEnd() {}
};

// One key in the BIOS keyboard buffer: its character code and its scan or extended code.
struct KeyRecord {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
};

// The BIOS keyboard buffer (INT 16h): filled by the host, read by the keyboard unit.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes the next buffered key, if any; never waits.
  virtual bool takeKey(KeyRecord& key) = 0;
  // Waits until a key is buffered and takes it. May unwind (endProgram) when the host is asked
  // from outside to end while the program waits.
  virtual KeyRecord waitForKey() = 0;
  // Discards every buffered key (the type-ahead).
  virtual void discardAll() = 0;
  // From any thread: an orderly end is asked for from outside. A wait in progress, and every
  // later one, unwinds (endProgram) instead of returning. Sources whose waits never block
  // indefinitely need not do anything.
  virtual void requestEnd() {}
};

// The DOS standard handles: standard input (handle 0) and standard output (handle 1).
class Console {
 public:
  virtual ~Console() = default;
  // Writes bytes to standard output. A failed write is ignored (as DOS direct output is).
  virtual void writeOutput(const std::uint8_t* bytes, std::size_t count) = 0;
  // Reads one byte of standard input: 0..255, or -1 at the end of input or on a read error.
  virtual int readInputByte() = 0;
  // Whether each handle counts as the console (not redirected).
  virtual bool inputIsConsole() const = 0;
  virtual bool outputIsConsole() const = 0;
  // From any thread: an orderly end is asked for from outside. A read of standard input in
  // progress, and every later one, gives the end of input, so the program ends in order.
  virtual void requestEnd() {}
};

// The time of day of the real-time clock, local time.
struct TimeOfDay {
  std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay timeOfDay() = 0;
};

// DOS handle 4, the standard printer.
class Printer {
 public:
  virtual ~Printer() = default;
  // Writes bytes; returns 0, or the run-time error number of the failure (critical-error table).
  virtual std::uint16_t write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// A short pause of the program thread (the exit prompt lets the last keys settle before it
// discards them).
class Delay {
 public:
  virtual ~Delay() = default;
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

// Everything the run time needs of the host. A host without a delay goes on at once (the
// tests' fakes).
struct Host {
  Display* display = nullptr;
  KeySource* keys = nullptr;
  Console* console = nullptr;
  Clock* clock = nullptr;
  Printer* printer = nullptr;
  Delay* delay = nullptr;
};

}  // namespace veltra::host
