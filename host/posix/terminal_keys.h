// The terminal keyboard: with no window, and standard input a terminal, keys come from the
// terminal, put into raw mode without echo. A reader thread decodes the terminal's bytes into PC
// keys, passes each through the keyboard hook and buffers what reaches the BIOS.
//
// A terminal sends characters and escape sequences, not key presses and releases, so each key
// is delivered as a press alone:
//   - a byte is its character, with the US-layout key that types it (Ctrl+C is 3, an ordinary
//     key: the terminal sends no signal in raw mode); DEL, which most terminals send for
//     Backspace, is Backspace (8);
//   - Ctrl+\ (byte 1Ch) is Ctrl+Break, which a terminal cannot send;
//   - the xterm/VT sequences of the cursor, editing and function keys, with their Shift, Alt
//     and Ctrl variants, are those keys; unknown sequences are dropped;
//   - ESC and a character is Alt with that character's key; an ESC that no byte follows within
//     EscapeTimeoutMs is the Escape key;
//   - a UTF-8 sequence is its code-page 437 character, typed as with Alt and the keypad; a
//     character that code page 437 lacks, and a malformed sequence, is dropped.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "host/key_buffer.h"
#include "host/pc_keys.h"
#include "runtime/keyboard.h"

namespace veltra::host {

// One key decoded from the terminal's bytes.
struct TerminalKey {
  PcKey key = PcKey::None;  // what the hook sees; None for a character without a key
  Modifiers mods{};
  std::optional<KeyRecord> record;  // what the BIOS buffers when the key reaches it
};

// The keys completed by one byte (an ESC followed by a byte that does not continue it gives the
// Escape key and that byte's own key).
struct DecodedKeys {
  TerminalKey keys[2];
  std::uint8_t count = 0;
};

// Turns the terminal's byte stream into keys; no terminal needed (tested as a table).
class TerminalDecoder {
 public:
  static constexpr int EscapeTimeoutMs = 50;
  static constexpr std::uint8_t BreakByte = 0x1C;  // Ctrl+\ .

  DecodedKeys feed(std::uint8_t byte);
  // No byte followed within EscapeTimeoutMs: a held ESC is the Escape key, ESC [ and ESC O are
  // Alt+[ and Alt+O, any other incomplete sequence is dropped.
  DecodedKeys timeout();
  // An incomplete sequence is held, waiting for its next byte or the timeout.
  bool holding() const { return state_ != State::Ground; }

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };
  DecodedKeys ground(std::uint8_t byte);
  DecodedKeys afterEscape(std::uint8_t byte);
  DecodedKeys inSequence(std::uint8_t byte);
  DecodedKeys inUtf8(std::uint8_t byte);
  TerminalKey finishSequence(char final) const;

  State state_ = State::Ground;
  static constexpr std::uint8_t MaxParameters = 16;
  char parameters_[MaxParameters]{};
  std::uint8_t parameterCount_ = 0;
  bool overlong_ = false;
  char32_t utf8Value_ = 0;
  std::uint8_t utf8Remaining_ = 0, utf8Length_ = 0;
};

// The terminal keyboard. Raw mode is set through takeTerminal (host/signals.h), so that a stop
// gives the terminal back and a continue in the foreground takes it again. When the terminal
// goes away (it hangs up, whether or not a SIGHUP reaches the process), no key can come any
// more: the program ends in order (requestEndFromHost), at once inside a key wait.
class TerminalKeys {
 public:
  // Puts the terminal on fd into raw mode without echo (when it is one) and starts the reader,
  // which passes keys through keyboard's hook into buffer().
  explicit TerminalKeys(veltra::KeyboardState& keyboard, int fd = 0);
  // Stops the reader and gives the terminal its settings back.
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // The terminal is in raw mode (false when fd is not a terminal: no key ever comes).
  bool active() const { return raw_; }
  KeyBuffer& buffer() { return buffer_; }

  // Gives the terminal its saved settings back; async-signal-safe, may be called repeatedly.
  void restore() noexcept;
  // restore() of the terminal keyboard that is running, if any: for a signal handler.
  static void restoreActive() noexcept;

 private:
  // How long the reader waits before it tries again a read that the terminal refused.
  static constexpr int RefusedReadRetryMs = 100;

  void readLoop();
  bool terminalGone() const;
  void deliver(const DecodedKeys& keys);

  veltra::KeyboardState& keyboard_;
  KeyBuffer buffer_;
  int fd_;
  termios saved_{};
  bool raw_ = false;
  int wakePipe_[2] = {-1, -1};
  std::thread reader_;
  static std::atomic<TerminalKeys*> active_;
};

}  // namespace veltra::host
