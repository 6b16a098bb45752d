#include "host/web/web_keys.h"

#include <utility>

namespace veltra::host::web {

namespace {

// The one table from the page's key positions to the PC keyboard's keys. Positions missing
// here (the OS and context-menu keys, media keys, F13 and up) have no PC key and are ignored.
constexpr std::pair<std::string_view, PcKey> CodeTable[] = {
    {"Escape", PcKey::Escape},
    {"Digit1", PcKey::Digit1},
    {"Digit2", PcKey::Digit2},
    {"Digit3", PcKey::Digit3},
    {"Digit4", PcKey::Digit4},
    {"Digit5", PcKey::Digit5},
    {"Digit6", PcKey::Digit6},
    {"Digit7", PcKey::Digit7},
    {"Digit8", PcKey::Digit8},
    {"Digit9", PcKey::Digit9},
    {"Digit0", PcKey::Digit0},
    {"Minus", PcKey::Minus},
    {"Equal", PcKey::Equals},
    {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},
    {"KeyQ", PcKey::Q},
    {"KeyW", PcKey::W},
    {"KeyE", PcKey::E},
    {"KeyR", PcKey::R},
    {"KeyT", PcKey::T},
    {"KeyY", PcKey::Y},
    {"KeyU", PcKey::U},
    {"KeyI", PcKey::I},
    {"KeyO", PcKey::O},
    {"KeyP", PcKey::P},
    {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket},
    {"Enter", PcKey::Enter},
    {"ControlLeft", PcKey::LeftCtrl},
    {"KeyA", PcKey::A},
    {"KeyS", PcKey::S},
    {"KeyD", PcKey::D},
    {"KeyF", PcKey::F},
    {"KeyG", PcKey::G},
    {"KeyH", PcKey::H},
    {"KeyJ", PcKey::J},
    {"KeyK", PcKey::K},
    {"KeyL", PcKey::L},
    {"Semicolon", PcKey::Semicolon},
    {"Quote", PcKey::Apostrophe},
    {"Backquote", PcKey::Grave},
    {"ShiftLeft", PcKey::LeftShift},
    {"Backslash", PcKey::Backslash},
    {"KeyZ", PcKey::Z},
    {"KeyX", PcKey::X},
    {"KeyC", PcKey::C},
    {"KeyV", PcKey::V},
    {"KeyB", PcKey::B},
    {"KeyN", PcKey::N},
    {"KeyM", PcKey::M},
    {"Comma", PcKey::Comma},
    {"Period", PcKey::Period},
    {"Slash", PcKey::Slash},
    {"ShiftRight", PcKey::RightShift},
    {"NumpadMultiply", PcKey::KeypadMultiply},
    {"AltLeft", PcKey::LeftAlt},
    {"Space", PcKey::Space},
    {"CapsLock", PcKey::CapsLock},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
    {"NumLock", PcKey::NumLock},
    {"ScrollLock", PcKey::ScrollLock},
    {"Numpad7", PcKey::Keypad7},
    {"Numpad8", PcKey::Keypad8},
    {"Numpad9", PcKey::Keypad9},
    {"NumpadSubtract", PcKey::KeypadMinus},
    {"Numpad4", PcKey::Keypad4},
    {"Numpad5", PcKey::Keypad5},
    {"Numpad6", PcKey::Keypad6},
    {"NumpadAdd", PcKey::KeypadPlus},
    {"Numpad1", PcKey::Keypad1},
    {"Numpad2", PcKey::Keypad2},
    {"Numpad3", PcKey::Keypad3},
    {"Numpad0", PcKey::Keypad0},
    {"NumpadDecimal", PcKey::KeypadPeriod},
    {"IntlBackslash", PcKey::NonUsBackslash},
    {"F11", PcKey::F11},
    {"F12", PcKey::F12},
    {"NumpadEnter", PcKey::KeypadEnter},
    {"ControlRight", PcKey::RightCtrl},
    {"NumpadDivide", PcKey::KeypadDivide},
    {"PrintScreen", PcKey::PrintScreen},
    {"AltRight", PcKey::RightAlt},
    {"Home", PcKey::Home},
    {"ArrowUp", PcKey::Up},
    {"PageUp", PcKey::PageUp},
    {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},
    {"End", PcKey::End},
    {"ArrowDown", PcKey::Down},
    {"PageDown", PcKey::PageDown},
    {"Insert", PcKey::Insert},
    {"Delete", PcKey::Delete},
    {"Pause", PcKey::Pause},
    // Ctrl+Pause is Break; some browsers name that press "Cancel".
    {"Cancel", PcKey::Pause},
};

// A PcKey's slot in the pressed set: its make code, the prefixed keys above 80h.
std::size_t slotOf(PcKey key) {
  const auto value = static_cast<std::uint16_t>(key);
  return (value & 0x7F) | ((value >> 8) != 0 ? 0x80 : 0);
}

// Whether a press types a printable character, taken from the event: the keys whose BIOS
// record is a character from 20h to 7Eh, without Ctrl or Alt. Every other press gives its BIOS
// record from the key itself.
bool typesText(PcKey key, Modifiers mods) {
  if (mods.ctrl || mods.alt) return false;
  const std::optional<KeyRecord> record = biosKeyFor(key, mods);
  return record && record->character >= 0x20 && record->character <= 0x7E;
}

std::optional<std::uint8_t> cp437Of(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  return cp437FromUnicode(c);
}

// The key of the PC keyboard (US layout, as the BIOS's table) and the Shift that type a
// character from 20h to 7Eh, or the control characters of Enter, Tab, Backspace and Escape.
std::optional<std::pair<PcKey, Modifiers>> keyTyping(char32_t character) {
  // The table's order: the main keys before the keypad's.
  for (const auto& [name, key] : CodeTable) {
    for (const bool shift : {false, true}) {
      Modifiers mods;
      mods.shift = shift;
      const std::optional<KeyRecord> record = biosKeyFor(key, mods);
      if (record && record->character == character && record->scan != 0 &&
          (record->character >= 0x20 || record->character == 0x0D || record->character == 0x09 ||
           record->character == 0x08 || record->character == 0x1B))
        return std::pair{key, mods};
    }
  }
  return std::nullopt;
}

}  // namespace

PcKey pcKeyForCode(std::string_view code) {
  for (const auto& [name, key] : CodeTable)
    if (name == code) return key;
  return PcKey::None;
}

void WebKeyboard::typeCharacter(char32_t character) {
  if (const auto typing = keyTyping(character)) {
    const auto [key, mods] = *typing;
    press(key, character, mods);
    release(key, mods);
    return;
  }
  // A character no key gives (a letter of code page 437's upper half, say): as the PC's Alt
  // with the keypad's digits gives it, the character with scan code 0.
  if (const std::optional<std::uint8_t> byte = cp437Of(character))
    storeBiosKey(buffer_, KeyRecord{*byte, 0});
}

void WebKeyboard::keyDown(std::string_view code, char32_t character, Modifiers mods) {
  if (code.empty()) {
    if (character != 0) typeCharacter(character);
    return;
  }
  press(pcKeyForCode(code), character, mods);
}

void WebKeyboard::keyUp(std::string_view code, Modifiers mods) {
  release(pcKeyForCode(code), mods);
}

void WebKeyboard::press(PcKey key, char32_t character, Modifiers mods) {
  if (key == PcKey::None) return;
  pressed_.set(slotOf(key));
  if (!hookPassesKey(keyboard_, key, true, mods)) return;
  if (typesText(key, mods)) {
    const std::optional<std::uint8_t> byte = cp437Of(character);
    if (byte) storeBiosKey(buffer_, KeyRecord{*byte, biosKeyFor(key, mods)->scan});
  } else if (const std::optional<KeyRecord> record = biosKeyFor(key, mods)) {
    storeBiosKey(buffer_, *record);
  }
}

void WebKeyboard::release(PcKey key, Modifiers mods) {
  if (key == PcKey::None || !pressed_.test(slotOf(key))) return;
  pressed_.reset(slotOf(key));
  hookPassesKey(keyboard_, key, false, mods);
}

}  // namespace veltra::host::web
