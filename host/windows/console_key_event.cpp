#include "host/windows/console_key_event.h"

namespace veltra::host {

namespace {

PcKey pcKeyOf(const ConsoleKeyEvent& event) {
  // The console reports Pause as scan 45h without the enhanced flag and NumLock as 45h with it,
  // the other way round from the PC's own bytes; Ctrl+Break comes as the Cancel key.
  if (event.virtualKey == ConsoleKeyEvent::VirtualPause) return PcKey::Pause;
  if (event.virtualKey == ConsoleKeyEvent::VirtualNumLock) return PcKey::NumLock;
  if (event.virtualKey == ConsoleKeyEvent::VirtualCancel) return PcKey::ScrollLock;
  if (event.scan == 0 || event.scan > 0x7F) return PcKey::None;
  const bool enhanced = (event.controlState & ConsoleKeyEvent::Enhanced) != 0;
  return static_cast<PcKey>(enhanced ? 0xE000 | event.scan : event.scan);
}

Modifiers modifiersOf(std::uint32_t state) {
  Modifiers mods;
  mods.shift = (state & ConsoleKeyEvent::Shift) != 0;
  mods.ctrl = (state & (ConsoleKeyEvent::LeftCtrl | ConsoleKeyEvent::RightCtrl)) != 0;
  mods.alt = (state & (ConsoleKeyEvent::LeftAlt | ConsoleKeyEvent::RightAlt)) != 0;
  mods.capsLock = (state & ConsoleKeyEvent::CapsLockOn) != 0;
  mods.numLock = (state & ConsoleKeyEvent::NumLockOn) != 0;
  return mods;
}

// AltGr is reported as right Alt with left Ctrl: it types characters, as a plain key does.
bool altGr(std::uint32_t state) {
  return (state & ConsoleKeyEvent::RightAlt) != 0 && (state & ConsoleKeyEvent::LeftCtrl) != 0;
}

std::optional<std::uint8_t> pcCharacter(char16_t c) {
  if (c == 0) return std::nullopt;
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  return cp437FromUnicode(c);
}

}  // namespace

ConsoleKey consoleKeyOf(const ConsoleKeyEvent& event) {
  ConsoleKey result;
  result.key = pcKeyOf(event);
  result.mods = modifiersOf(event.controlState);
  if (altGr(event.controlState)) result.mods.ctrl = result.mods.alt = false;
  if (!event.down) return result;
  const bool enhanced = (event.controlState & ConsoleKeyEvent::Enhanced) != 0;
  const auto character = pcCharacter(event.character);
  if (character && !enhanced && !result.mods.alt) {
    // A character without a key of its own (typed through a layout) takes the scan code of
    // the key that types it on the PC.
    std::uint8_t scan = static_cast<std::uint8_t>(event.scan);
    if (result.key == PcKey::None || *character >= 0x80) {
      const TypedKey typed = keyTyping(*character);
      const auto record = biosKeyFor(typed.key, typed.mods);
      scan = record ? record->scan : 0;
    }
    result.record = KeyRecord{*character, scan};
  } else if (result.key != PcKey::None && (event.character == 0 || enhanced || result.mods.alt)) {
    result.record = biosKeyFor(result.key, result.mods);
  }
  // A character that code page 437 lacks is dropped, as the window drops it.
  return result;
}

}  // namespace veltra::host
