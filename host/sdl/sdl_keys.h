// The window's keyboard: SDL key and text events turned into what the PC keyboard would give,
// the raw bytes that the keyboard hook sees and the (character, scan) records that the BIOS
// buffers.
//
// Keys are named by their position (SDL scancodes), so Ctrl, Alt and the keys without a
// character give the PC's codes whatever the layout. The characters of the other keys come
// from SDL's text events, which follow their key event and know the layout; a character that
// code page 437 lacks is dropped.
#pragma once

#include <SDL.h>

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "host/pc_keys.h"

namespace veltra::host {

class KeyBuffer;

// The PC key at the position of an SDL scancode; PcKey::None for keys the PC keyboard lacks.
PcKey pcKeyForScancode(SDL_Scancode scancode);

// The PC shift state of SDL's modifier flags. Either Alt is the PC's Alt; AltGr (the layout's
// mode switch) is not, since it only selects characters, which come with the text event.
Modifiers pcModifiers(std::uint16_t sdlKeymod);

// Whether a press of key with mods types a printable character, which the window then takes
// from the text event that follows: the keys whose BIOS record is a character from 20h to 7Eh,
// without Ctrl or Alt. Every other press gives its BIOS record from the key event itself.
bool typesText(PcKey key, Modifiers mods);

// The characters of a UTF-8 text in code page 437: ASCII as itself, other characters through
// the code page's upper half, the rest (and malformed bytes) dropped. Returns how many of at
// most capacity bytes were written.
std::size_t cp437FromUtf8(const char* text, std::uint8_t* out, std::size_t capacity);

// Alt+Enter: the window's own key, which toggles desktop full screen. The PC's keyboard service
// drops its extended code, so the program never sees it; it does not reach the hook either.
bool togglesFullScreen(SDL_Scancode scancode, std::uint16_t sdlKeymod);

class SdlKeyboard {
 public:
  SdlKeyboard(KeyboardState& keyboard, KeyBuffer& buffer) : keyboard_(keyboard), buffer_(buffer) {}

  // A key press or a key repeat (the PC's typematic repeats the make code). Unknown keys and
  // Alt+Enter are ignored.
  void keyDown(SDL_Scancode scancode, std::uint16_t sdlKeymod);
  void keyUp(SDL_Scancode scancode, std::uint16_t sdlKeymod);
  // A text event. It belongs to the key event before it, and the modifiers held then count.
  void textInput(const char* utf8);

 private:
  // Whom the next text event belongs to.
  enum class TextOwner : std::uint8_t {
    None,        // no key press since the last text: a text of its own (an input method)
    PassedKey,   // a character key that reached the BIOS: its text is buffered
    DroppedKey,  // a key that was swallowed, gives no character, or is unknown: text dropped
  };

  KeyboardState& keyboard_;
  KeyBuffer& buffer_;
  TextOwner textOwner_ = TextOwner::None;
  std::uint8_t textScan_ = 0;               // scan code of the PassedKey's record
  std::uint16_t keymod_ = 0;                // SDL's modifiers at the latest key event
  std::bitset<SDL_NUM_SCANCODES> pressed_;  // presses delivered, whose release is delivered too
};

}  // namespace veltra::host
