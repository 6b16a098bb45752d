// The page's keyboard: key events of the browser turned into what the PC keyboard would give,
// the raw bytes that the keyboard hook sees and the (character, scan) records that the BIOS
// buffers.
//
// Keys are named by their position (KeyboardEvent.code), so Ctrl, Alt and the keys without a
// character give the PC's codes whatever the layout. A character key's character comes with
// its key event (KeyboardEvent.key) and follows the layout; a character that code page 437
// lacks is dropped.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "host/key_buffer.h"
#include "host/pc_keys.h"

namespace veltra::host::web {

// The PC key at a KeyboardEvent.code position; PcKey::None for keys the PC keyboard lacks.
PcKey pcKeyForCode(std::string_view code);

class WebKeyboard {
 public:
  WebKeyboard(KeyboardState& keyboard, KeyBuffer& buffer) : keyboard_(keyboard), buffer_(buffer) {}

  // A press or a repeat (the PC's typematic repeats the make code); character is what the key
  // types on the page's layout, 0 for none. An empty code is a character typed where no key
  // position is known (a phone's keyboard): see typeCharacter.
  void keyDown(std::string_view code, char32_t character, Modifiers mods);
  void keyUp(std::string_view code, Modifiers mods);

  // A character on its own: pressed and released on the PC keyboard's key that types it, so
  // that the keyboard hook sees it as any key (a key that ends a pause); a character of code
  // page 437 that no key types is buffered as Alt and the keypad's digits give it; others are
  // dropped.
  void typeCharacter(char32_t character);

 private:
  void press(PcKey key, char32_t character, Modifiers mods);
  void release(PcKey key, Modifiers mods);

  KeyboardState& keyboard_;
  KeyBuffer& buffer_;
  std::bitset<0x100> pressed_;  // by the key's low byte and prefix: presses whose release counts
};

}  // namespace veltra::host::web
