#include "host/posix/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/posix/signals.h"

namespace veltra::host {

namespace {

constexpr std::uint8_t Escape = 0x1B, Delete = 0x7F;

DecodedKeys none() {
  return DecodedKeys{};
}

DecodedKeys one(const TerminalKey& key) {
  DecodedKeys keys;
  keys.keys[0] = key;
  keys.count = 1;
  return keys;
}

DecodedKeys both(const TerminalKey& first, const DecodedKeys& rest) {
  DecodedKeys keys = rest;
  keys.keys[1] = keys.keys[0];
  keys.keys[0] = first;
  keys.count = static_cast<std::uint8_t>(rest.count + 1);
  return keys;
}

TerminalKey pcKey(PcKey key, Modifiers mods) {
  return TerminalKey{key, mods, biosKeyFor(key, mods)};
}

TerminalKey escapeKey() {
  return pcKey(PcKey::Escape, {});
}

Modifiers ctrlHeld() {
  Modifiers mods;
  mods.ctrl = true;
  return mods;
}

TerminalKey breakKey() {
  return pcKey(PcKey::Pause, ctrlHeld());
}

// The key that types character c, buffered with c itself (code 0 is Ctrl+2, the extended 03h).
TerminalKey characterKey(std::uint8_t c) {
  const TypedKey typed = keyTyping(c);
  const auto scan = static_cast<std::uint8_t>(static_cast<std::uint16_t>(typed.key) & 0xFF);
  return TerminalKey{typed.key, typed.mods, KeyRecord{c, scan}};
}

TerminalKey backspaceKey() {
  return characterKey(0x08);
}

// A character typed with Alt and the keypad: no key of its own, the scan code 0.
TerminalKey composedKey(std::uint8_t c) {
  return TerminalKey{PcKey::None, {}, KeyRecord{c, 0}};
}

// The xterm modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
Modifiers modifiersOf(unsigned parameter) {
  const unsigned bits = parameter > 0 ? parameter - 1 : 0;
  Modifiers mods;
  mods.shift = (bits & 1) != 0;
  mods.alt = (bits & 10) != 0;
  mods.ctrl = (bits & 4) != 0;
  return mods;
}

// The keys of ESC [ n ~ (xterm, VT220, rxvt and the Linux console).
PcKey tildeKey(unsigned n) {
  switch (n) {
    case 1:
    case 7:
      return PcKey::Home;
    case 2:
      return PcKey::Insert;
    case 3:
      return PcKey::Delete;
    case 4:
    case 8:
      return PcKey::End;
    case 5:
      return PcKey::PageUp;
    case 6:
      return PcKey::PageDown;
    case 11:
      return PcKey::F1;
    case 12:
      return PcKey::F2;
    case 13:
      return PcKey::F3;
    case 14:
      return PcKey::F4;
    case 15:
      return PcKey::F5;
    case 17:
      return PcKey::F6;
    case 18:
      return PcKey::F7;
    case 19:
      return PcKey::F8;
    case 20:
      return PcKey::F9;
    case 21:
      return PcKey::F10;
    case 23:
      return PcKey::F11;
    case 24:
      return PcKey::F12;
    default:
      return PcKey::None;
  }
}

// The keys of ESC [ X and ESC O X by their final byte X.
PcKey finalKey(char final, bool ss3) {
  switch (final) {
    case 'A':
      return PcKey::Up;
    case 'B':
      return PcKey::Down;
    case 'C':
      return PcKey::Right;
    case 'D':
      return PcKey::Left;
    case 'H':
      return PcKey::Home;
    case 'F':
      return PcKey::End;
    case 'E':
      return PcKey::Keypad5;
    case 'P':
      return PcKey::F1;
    case 'Q':
      return PcKey::F2;
    case 'R':
      return PcKey::F3;
    case 'S':
      return PcKey::F4;
    case 'Z':
      return PcKey::Tab;  // back-tab: Shift+Tab
    case 'M':
      return ss3 ? PcKey::KeypadEnter : PcKey::None;
    default:
      return PcKey::None;
  }
}

bool isContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

DecodedKeys TerminalDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::Ground:
      return ground(byte);
    case State::Escape:
      return afterEscape(byte);
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction:
      return inSequence(byte);
    case State::Utf8:
      return inUtf8(byte);
  }
  return none();
}

DecodedKeys TerminalDecoder::timeout() {
  const State held = state_;
  const bool bare = parameterCount_ == 0;
  state_ = State::Ground;
  if (held == State::Escape) return one(escapeKey());
  Modifiers alt;
  alt.alt = true;
  if (held == State::Csi && bare) return one(pcKey(PcKey::LeftBracket, alt));
  alt.shift = true;
  if (held == State::Ss3 && bare) return one(pcKey(PcKey::O, alt));
  return none();
}

DecodedKeys TerminalDecoder::ground(std::uint8_t byte) {
  if (byte == Escape) {
    state_ = State::Escape;
    return none();
  }
  if (byte == BreakByte) return one(breakKey());
  if (byte == Delete) return one(backspaceKey());
  if (byte < 0x80) return one(characterKey(byte));
  // A UTF-8 lead byte and the number of continuation bytes it announces.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Value_ = byte & 0x1F;
    utf8Length_ = 2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Value_ = byte & 0x0F;
    utf8Length_ = 3;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Value_ = byte & 0x07;
    utf8Length_ = 4;
  } else {
    return none();  // not UTF-8: dropped
  }
  utf8Remaining_ = static_cast<std::uint8_t>(utf8Length_ - 1);
  state_ = State::Utf8;
  return none();
}

DecodedKeys TerminalDecoder::afterEscape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::Csi : State::Ss3;
    parameterCount_ = 0;
    overlong_ = false;
    return none();
  }
  if (byte == Escape) return one(escapeKey());  // the second ESC is held in its turn
  state_ = State::Ground;
  const TypedKey typed = byte == Delete ? TypedKey{PcKey::Backspace, {}} : keyTyping(byte);
  if (typed.key == PcKey::None || byte == BreakByte) return both(escapeKey(), ground(byte));
  Modifiers mods = typed.mods;
  mods.alt = true;
  return one(pcKey(typed.key, mods));
}

DecodedKeys TerminalDecoder::inSequence(std::uint8_t byte) {
  if (state_ == State::LinuxFunction) {
    state_ = State::Ground;
    if (byte >= 'A' && byte <= 'E')
      return one(
          pcKey(static_cast<PcKey>(static_cast<std::uint16_t>(PcKey::F1) + (byte - 'A')), {}));
    return byte < 0x20 ? ground(byte) : none();
  }
  if (state_ == State::Csi && parameterCount_ == 0 && byte == '[') {
    state_ = State::LinuxFunction;  // the Linux console's ESC [ [ A to E: F1 to F5
    return none();
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    if (parameterCount_ < MaxParameters)
      parameters_[parameterCount_++] = static_cast<char>(byte);
    else
      overlong_ = true;
    return none();
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    const TerminalKey key = finishSequence(static_cast<char>(byte));
    state_ = State::Ground;
    return key.key == PcKey::None ? none() : one(key);
  }
  // A control byte breaks the sequence off; the byte counts on its own.
  state_ = State::Ground;
  return ground(byte);
}

TerminalKey TerminalDecoder::finishSequence(char final) const {
  if (overlong_) return TerminalKey{};
  // At most two numbers, separated by ';'.
  unsigned numbers[2] = {0, 0};
  unsigned last = 0;  // index of the number being read
  for (std::uint8_t i = 0; i < parameterCount_; ++i) {
    const char c = parameters_[i];
    if (c == ';' && last == 0) {
      last = 1;
    } else if (c >= '0' && c <= '9') {
      // Held below 10000, which names no key, so that a long number cannot wrap round.
      numbers[last] = std::min(numbers[last] * 10 + static_cast<unsigned>(c - '0'), 9999u);
    } else {
      return TerminalKey{};  // a third number, private or intermediate bytes: not a key
    }
  }
  const bool ss3 = state_ == State::Ss3;
  PcKey key;
  unsigned modifier;
  if (final == '~') {
    if (ss3) return TerminalKey{};
    key = tildeKey(numbers[0]);
    modifier = numbers[1];
  } else {
    key = finalKey(final, ss3);
    // ESC [ 1 ; m X, and the older ESC O m X.
    modifier = last == 1 ? numbers[1] : (ss3 ? numbers[0] : 1);
  }
  if (key == PcKey::None) return TerminalKey{};
  Modifiers mods = modifiersOf(modifier);
  if (final == 'Z') mods.shift = true;
  return pcKey(key, mods);
}

DecodedKeys TerminalDecoder::inUtf8(std::uint8_t byte) {
  if (!isContinuation(byte)) {
    state_ = State::Ground;  // a broken sequence is dropped; the byte counts on its own
    return ground(byte);
  }
  utf8Value_ = utf8Value_ << 6 | (byte & 0x3F);
  if (--utf8Remaining_ > 0) return none();
  state_ = State::Ground;
  static constexpr char32_t Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  const char32_t c = utf8Value_;
  if (c < Smallest[utf8Length_] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return none();
  const std::optional<std::uint8_t> code = cp437FromUnicode(c);
  return code ? one(composedKey(*code)) : none();
}

std::atomic<TerminalKeys*> TerminalKeys::active_{nullptr};

TerminalKeys::TerminalKeys(veltra::KeyboardState& keyboard, int fd) : keyboard_(keyboard), fd_(fd) {
  if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) return;
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return;
  termios raw = saved_;
  // Every byte as typed, at once: no line editing, no echo, no signal keys (Ctrl+C is a key),
  // no flow control, CR left as CR (Enter is 13). No output processing either: the program
  // writes its own CR LF, and the console shows the bytes as written, as the PC's does.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!takeTerminal(fd_, saved_, raw)) return;
  raw_ = true;
  active_.store(this);
  reader_ = std::thread([this] { readLoop(); });
}

TerminalKeys::~TerminalKeys() {
  TerminalKeys* self = this;
  active_.compare_exchange_strong(self, nullptr);
  if (reader_.joinable()) {
    const char stop = 1;
    while (::write(wakePipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
  }
  releaseTerminal(fd_);
  restore();
  for (int& end : wakePipe_)
    if (end >= 0) ::close(end);
}

void TerminalKeys::restore() noexcept {
  if (raw_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

void TerminalKeys::restoreActive() noexcept {
  if (TerminalKeys* keys = active_.load()) keys->restore();
}

void TerminalKeys::deliver(const DecodedKeys& keys) {
  for (std::uint8_t i = 0; i < keys.count; ++i) {
    const TerminalKey& key = keys.keys[i];
    if (hookPassesKey(keyboard_, key.key, true, key.mods) && key.record)
      storeBiosKey(buffer_, *key.record);
  }
}

// A read that failed with EIO: in the background, where the terminal refuses reads while
// SIGTTIN is ignored, the terminal is still there; otherwise it has gone (hung up).
bool TerminalKeys::terminalGone() const {
  const pid_t group = ::tcgetpgrp(fd_);
  return group <= 0 || group == ::getpgrp();
}

void TerminalKeys::readLoop() {
  TerminalDecoder decoder;
  std::uint8_t bytes[64];
  int idleMs = -1;  // waiting for a byte (or the escape timeout) unless a read was refused
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    const bool refused = idleMs >= 0;
    const int timeoutMs = refused             ? idleMs
                          : decoder.holding() ? TerminalDecoder::EscapeTimeoutMs
                                              : -1;
    const int ready = ::poll(refused ? fds + 1 : fds, refused ? 1 : 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) return;
    idleMs = -1;
    if (ready == 0) {
      if (!refused) deliver(decoder.timeout());
      continue;
    }
    const ssize_t got = ::read(fd_, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0 && errno == EIO && !terminalGone()) {
      idleMs = RefusedReadRetryMs;
      continue;
    }
    if (got <= 0) break;  // the terminal has gone
    for (ssize_t i = 0; i < got; ++i) deliver(decoder.feed(bytes[i]));
  }
  // No key can come any more: a key wait ends the program, as at the end of redirected input,
  // and so does the animation, at its next line check, as when the terminal hangs up.
  buffer_.requestEnd();
  requestEndFromHost();
}

}  // namespace veltra::host
