// Keyboard input: the poll and the wait of the program, the hook on raw key presses that turns
// Ctrl+Break, Ctrl+NumLock and Ctrl+PrtSc into requests, and the hand-over of those requests to
// the line check.
//
// Who calls what:
//   - the program thread: pollKey and waitKey (the animation), takeKeyboardEvent (the line check
//     only; its first call installs the hook);
//   - the host's key sources (the window's event thread, the terminal's reader thread), for
//     every raw byte of every key press and release: deliverRawKey, which runs keyboardHook once
//     the hook is installed; a byte that passes goes on to the BIOS, and the source then buffers
//     the key's record in the host's KeySource (host/pc_keys.h does both steps);
//   - the lifetime unit, for a break or an end asked for from outside the program: keyboardHook
//     or eventPending directly.
// The two sides share only the atomic byte flags of KeyboardState.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/ports.h"

namespace veltra {

struct Runtime;

// The text of one key: empty, one character byte, or 0 and an extended code.
struct KeyText {
  std::uint8_t length = 0;
  std::uint8_t bytes[2] = {0, 0};

  constexpr bool empty() const { return length == 0; }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes), length);
  }
  // Byte-exact: equal lengths and equal bytes.
  friend bool operator==(const KeyText& key, std::string_view literal) {
    return key.view() == literal;
  }
};

// The PC keyboard's set-1 scan codes that the run time itself names: the bytes the keyboard hook
// tests. Defined here once; the host's table of every key (host/pc_keys.h) takes them from here.
namespace scan {
inline constexpr std::uint8_t PrefixE0 = 0xE0;    // before the bytes of a grey key
inline constexpr std::uint8_t PrefixE1 = 0xE1;    // before the bytes of Pause
inline constexpr std::uint8_t ReleaseBit = 0x80;  // break code = make code | 80h
inline constexpr std::uint8_t Ctrl = 0x1D;
inline constexpr std::uint8_t LeftShift = 0x2A;
inline constexpr std::uint8_t RightShift = 0x36;
inline constexpr std::uint8_t PrintScreen = 0x37;  // the keypad's *, PrtSc on the 84-key keyboard
inline constexpr std::uint8_t Alt = 0x38;
inline constexpr std::uint8_t CapsLock = 0x3A;
inline constexpr std::uint8_t NumLock = 0x45;     // with Ctrl: pause
inline constexpr std::uint8_t ScrollLock = 0x46;  // with Ctrl: Break
}  // namespace scan

enum class KeyboardEvent : std::uint8_t { None, EchoToggle, PauseToggle, Break };

// The source argument of waitKey that selects the keyboard (no file number).
inline constexpr std::int16_t KeyboardSourceMarker = 32767;

// The keyboard record. The byte flags are shared with the hook, which runs on the host's event
// thread: it only sets the requests and eventPending, and only reads hookPaused.
struct KeyboardState {
  bool haveLookAhead = false;  // lookAheadKey holds a key taken out of the buffer
  host::KeyRecord lookAheadKey{};
  bool enhancedKeyboard = true;
  std::atomic<std::uint8_t> breakRequest{0};
  std::atomic<std::uint8_t> pauseRequest{0};
  std::atomic<std::uint8_t> echoToggleRequest{0};
  // Starts set, so that the first line check takes the slow path, which installs the hook.
  std::atomic<std::uint8_t> eventPending{1};
  std::atomic<std::uint8_t> hookPaused{0};
  std::atomic<bool> hookInstalled{false};
};

// One raw key byte as the keyboard controller sends it, with the shift state held then.
struct RawKey {
  std::uint8_t scanByte = 0;  // make code; break code = make | 80h; or a prefix E0h / E1h
  bool ctrl = false, alt = false, shift = false;
};
enum class HookVerdict : std::uint8_t { PassOn, Swallow };

// The hook: runs on every raw key press and release while installed. A key passed on goes to
// the BIOS (the host buffers it); a swallowed key never reaches the buffer.
HookVerdict keyboardHook(KeyboardState& keyboard, const RawKey& key);

// The keyboard interrupt: the host's key sources call this, on their own thread, for every raw
// byte of every key press and release (host/pc_keys.h builds the bytes). Before the first line
// check has installed the hook every byte goes straight to the BIOS; from then on the hook
// decides. True: the byte goes on to the BIOS, which buffers the key's record.
bool deliverRawKey(KeyboardState& keyboard, const RawKey& key);

// Called by the line check only: reads and clears eventPending in one exchange, then hands out
// the first pending request. The first call installs the hook.
KeyboardEvent takeKeyboardEvent(KeyboardState& keyboard);

// The text of one waiting key, or the empty text; never waits (redirected input: reads a byte).
KeyText pollKey(Runtime& rt);

// Waits for count keys and returns their bytes, without echo. Count below 0 is error 5.
std::string waitKey(Runtime& rt, std::int16_t count, std::int16_t source);

}  // namespace veltra
