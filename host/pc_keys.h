// The PC keyboard as the host's key sources (the window, the terminal) present it to the run
// time: the keys of the 101/102-key keyboard by their set-1 scan codes, the raw bytes each key
// sends to the keyboard interrupt, and the (character, scan) pair the BIOS buffers for it.
//
// Who calls what, for one key event of a host key source:
//   1. rawBytesFor / hookPassesKey: the key's raw bytes go through the keyboard hook
//      (veltra::deliverRawKey, which applies the hook only once the program has installed it);
//   2. if the key reached the BIOS and is a press, the BIOS buffers its record: biosKeyFor gives
//      it for keys without a host character, and storeBiosKey puts it in the buffer (a Ctrl+Break
//      record, the break marker, first empties the buffer as the BIOS does).
// deliverPcKey does both steps. A source that takes characters from elsewhere (the window's text
// events) runs step 1 on the key event and stores {character, scan} itself when the key passed.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/keyboard.h"
#include "runtime/ports.h"

namespace veltra::host {

class KeyBuffer;

// A key by its set-1 make code. Keys whose bytes come after an E0h prefix (the grey keys of the
// enhanced keyboard) carry E0h in the high byte. Pause sends E1 1D 45 E1 9D C5 on its press
// (nothing on its release); with Ctrl held it is Break and sends E0 46 on the press, E0 C6 on
// the release.
enum class PcKey : std::uint16_t {
  None = 0x00,
  Escape = 0x01,
  Digit1 = 0x02,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Digit0,
  Minus = 0x0C,
  Equals = 0x0D,
  Backspace = 0x0E,
  Tab = 0x0F,
  Q = 0x10,
  W,
  E,
  R,
  T,
  Y,
  U,
  I,
  O,
  P,
  LeftBracket = 0x1A,
  RightBracket = 0x1B,
  Enter = 0x1C,
  LeftCtrl = scan::Ctrl,
  A = 0x1E,
  S,
  D,
  F,
  G,
  H,
  J,
  K,
  L,
  Semicolon = 0x27,
  Apostrophe = 0x28,
  Grave = 0x29,
  LeftShift = scan::LeftShift,
  Backslash = 0x2B,
  Z = 0x2C,
  X,
  C,
  V,
  B,
  N,
  M,
  Comma = 0x33,
  Period = 0x34,
  Slash = 0x35,
  RightShift = scan::RightShift,
  KeypadMultiply = scan::PrintScreen,  // PrtSc on the 84-key keyboard
  LeftAlt = scan::Alt,
  Space = 0x39,
  CapsLock = scan::CapsLock,
  F1 = 0x3B,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  NumLock = scan::NumLock,
  ScrollLock = scan::ScrollLock,
  Keypad7 = 0x47,
  Keypad8 = 0x48,
  Keypad9 = 0x49,
  KeypadMinus = 0x4A,
  Keypad4 = 0x4B,
  Keypad5 = 0x4C,
  Keypad6 = 0x4D,
  KeypadPlus = 0x4E,
  Keypad1 = 0x4F,
  Keypad2 = 0x50,
  Keypad3 = 0x51,
  Keypad0 = 0x52,
  KeypadPeriod = 0x53,
  NonUsBackslash = 0x56,  // the 102nd key
  F11 = 0x57,
  F12 = 0x58,
  KeypadEnter = 0xE01C,
  RightCtrl = 0xE01D,
  KeypadDivide = 0xE035,
  PrintScreen = 0xE037,  // with Alt held it is SysRq and sends 54h
  RightAlt = 0xE038,
  Home = 0xE047,
  Up = 0xE048,
  PageUp = 0xE049,
  Left = 0xE04B,
  Right = 0xE04D,
  End = 0xE04F,
  Down = 0xE050,
  PageDown = 0xE051,
  Insert = 0xE052,
  Delete = 0xE053,
  Pause = 0xE145,
};

// The shift state held while a key is pressed or released.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
  bool capsLock = false, numLock = false;  // lock states: letters, and the keypad's digits
};

// The record the enhanced BIOS (INT 16h function 10h, US layout) buffers for a press of key with
// mods held; none for keys the BIOS keeps no record of (shift and lock keys, PrtSc, Pause,
// combinations without a code). Alt takes precedence over Ctrl, Ctrl over Shift. Keys without a
// character give character 0 and the extended code (Up {0, 48h}, F1 {0, 3Bh}, Alt+X {0, 2Dh});
// the grey keys give character E0h and their keypad twin's code; Ctrl+Break gives the break
// marker {0, 0}.
std::optional<KeyRecord> biosKeyFor(PcKey key, Modifiers mods);

// The raw bytes of one press or release, prefixes included, each with the shift state the hook
// reads with it.
struct RawSequence {
  RawKey bytes[6];
  std::uint8_t count = 0;
  std::uint8_t main = 0;  // index of the byte that names the key (after its prefix)
};
RawSequence rawBytesFor(PcKey key, bool press, Modifiers mods);

// Step 1: the key's raw bytes through deliverRawKey; true when the byte that names the key
// reached the BIOS (it was not swallowed by the hook).
bool hookPassesKey(veltra::KeyboardState& keyboard, PcKey key, bool press, Modifiers mods);

// Step 2: the BIOS buffers a record; the break marker first empties the buffer, so that it is
// the only key left. False when the buffer was full and the key was lost.
bool storeBiosKey(KeyBuffer& buffer, KeyRecord record);

// Both steps for a key whose record comes from biosKeyFor. True when the key reached the BIOS.
bool deliverPcKey(veltra::KeyboardState& keyboard, KeyBuffer& buffer, PcKey key, bool press,
                  Modifiers mods);

// The key and shift state that type character code c on the US layout (for sources that only
// see characters, such as the terminal): 'x' is X, 'X' is Shift+X, 3 is Ctrl+C, 13 Enter. Codes
// without a key of their own (128 to 255 and the like, typed with Alt and the keypad) give
// PcKey::None.
struct TypedKey {
  PcKey key = PcKey::None;
  Modifiers mods{};
};
TypedKey keyTyping(std::uint8_t c);

// The code-page 437 byte of a Unicode character from 80h up (the upper half of the code page);
// none when code page 437 lacks it.
std::optional<std::uint8_t> cp437FromUnicode(char32_t c);

}  // namespace veltra::host
