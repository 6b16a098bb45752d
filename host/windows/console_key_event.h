// One key event of a Windows console (a KEY_EVENT_RECORD) as a PC key: the console reports the
// key's set-1 scan code itself, with a flag for the keys of the enhanced keyboard (those whose
// bytes come after E0h on the PC). Plain code, no Windows header: tested on any host.
#pragma once

#include <cstdint>
#include <optional>

#include "host/pc_keys.h"

namespace veltra::host {

// The fields of a console key event that count (wincon.h's names and values).
struct ConsoleKeyEvent {
  bool down = false;
  std::uint16_t virtualKey = 0;    // wVirtualKeyCode
  std::uint16_t scan = 0;          // wVirtualScanCode
  char16_t character = 0;          // uChar.UnicodeChar
  std::uint32_t controlState = 0;  // dwControlKeyState

  static constexpr std::uint32_t RightAlt = 0x01, LeftAlt = 0x02, RightCtrl = 0x04, LeftCtrl = 0x08,
                                 Shift = 0x10, NumLockOn = 0x20, CapsLockOn = 0x80,
                                 Enhanced = 0x100;
  static constexpr std::uint16_t VirtualPause = 0x13, VirtualNumLock = 0x90,
                                 VirtualCancel = 0x03;  // Ctrl+Break
};

struct ConsoleKey {
  PcKey key = PcKey::None;
  Modifiers mods{};
  // What the BIOS buffers for a press that reaches it: the character typed with the key's scan
  // code, or, for keys without a character (and with Alt held), the BIOS's own record.
  std::optional<KeyRecord> record;
};

ConsoleKey consoleKeyOf(const ConsoleKeyEvent& event);

}  // namespace veltra::host
