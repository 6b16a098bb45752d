/*
 * Turns SDL's key and text events into calls to the keyboard hook and records in the BIOS buffer.
 * keyDown looks the position up, offers the press to the hook and then either stores the key's
 * record at once or, for a printable character, leaves a note in textOwner_ and textScan_.
 * textInput consumes that note and stores the characters with the scan code, so events have to
 * arrive in SDL's order: the key first, its text next. keyUp delivers a release only for a press
 * that keyDown recorded in pressed_.
 */
#include "host/sdl/sdl_keys.h"

#include <array>
#include <utility>

#include "host/key_buffer.h"

namespace veltra::host {

namespace {

// The one table from SDL's key positions to the PC keyboard's keys. Positions missing here
// (the Windows and menu keys, media keys, F13 and up) have no PC key and are ignored.
constexpr std::pair<SDL_Scancode, PcKey> ScancodeTable[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::Escape},
    {SDL_SCANCODE_1, PcKey::Digit1},
    {SDL_SCANCODE_2, PcKey::Digit2},
    {SDL_SCANCODE_3, PcKey::Digit3},
    {SDL_SCANCODE_4, PcKey::Digit4},
    {SDL_SCANCODE_5, PcKey::Digit5},
    {SDL_SCANCODE_6, PcKey::Digit6},
    {SDL_SCANCODE_7, PcKey::Digit7},
    {SDL_SCANCODE_8, PcKey::Digit8},
    {SDL_SCANCODE_9, PcKey::Digit9},
    {SDL_SCANCODE_0, PcKey::Digit0},
    {SDL_SCANCODE_MINUS, PcKey::Minus},
    {SDL_SCANCODE_EQUALS, PcKey::Equals},
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace},
    {SDL_SCANCODE_TAB, PcKey::Tab},
    {SDL_SCANCODE_Q, PcKey::Q},
    {SDL_SCANCODE_W, PcKey::W},
    {SDL_SCANCODE_E, PcKey::E},
    {SDL_SCANCODE_R, PcKey::R},
    {SDL_SCANCODE_T, PcKey::T},
    {SDL_SCANCODE_Y, PcKey::Y},
    {SDL_SCANCODE_U, PcKey::U},
    {SDL_SCANCODE_I, PcKey::I},
    {SDL_SCANCODE_O, PcKey::O},
    {SDL_SCANCODE_P, PcKey::P},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::RightBracket},
    {SDL_SCANCODE_RETURN, PcKey::Enter},
    {SDL_SCANCODE_LCTRL, PcKey::LeftCtrl},
    {SDL_SCANCODE_A, PcKey::A},
    {SDL_SCANCODE_S, PcKey::S},
    {SDL_SCANCODE_D, PcKey::D},
    {SDL_SCANCODE_F, PcKey::F},
    {SDL_SCANCODE_G, PcKey::G},
    {SDL_SCANCODE_H, PcKey::H},
    {SDL_SCANCODE_J, PcKey::J},
    {SDL_SCANCODE_K, PcKey::K},
    {SDL_SCANCODE_L, PcKey::L},
    {SDL_SCANCODE_SEMICOLON, PcKey::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, PcKey::Apostrophe},
    {SDL_SCANCODE_GRAVE, PcKey::Grave},
    {SDL_SCANCODE_LSHIFT, PcKey::LeftShift},
    {SDL_SCANCODE_BACKSLASH, PcKey::Backslash},
    {SDL_SCANCODE_NONUSHASH, PcKey::Backslash},  // the same position on the 102-key keyboard
    {SDL_SCANCODE_Z, PcKey::Z},
    {SDL_SCANCODE_X, PcKey::X},
    {SDL_SCANCODE_C, PcKey::C},
    {SDL_SCANCODE_V, PcKey::V},
    {SDL_SCANCODE_B, PcKey::B},
    {SDL_SCANCODE_N, PcKey::N},
    {SDL_SCANCODE_M, PcKey::M},
    {SDL_SCANCODE_COMMA, PcKey::Comma},
    {SDL_SCANCODE_PERIOD, PcKey::Period},
    {SDL_SCANCODE_SLASH, PcKey::Slash},
    {SDL_SCANCODE_RSHIFT, PcKey::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::KeypadMultiply},
    {SDL_SCANCODE_LALT, PcKey::LeftAlt},
    {SDL_SCANCODE_SPACE, PcKey::Space},
    {SDL_SCANCODE_CAPSLOCK, PcKey::CapsLock},
    {SDL_SCANCODE_F1, PcKey::F1},
    {SDL_SCANCODE_F2, PcKey::F2},
    {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4},
    {SDL_SCANCODE_F5, PcKey::F5},
    {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7},
    {SDL_SCANCODE_F8, PcKey::F8},
    {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, PcKey::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, PcKey::ScrollLock},
    {SDL_SCANCODE_KP_7, PcKey::Keypad7},
    {SDL_SCANCODE_KP_8, PcKey::Keypad8},
    {SDL_SCANCODE_KP_9, PcKey::Keypad9},
    {SDL_SCANCODE_KP_MINUS, PcKey::KeypadMinus},
    {SDL_SCANCODE_KP_4, PcKey::Keypad4},
    {SDL_SCANCODE_KP_5, PcKey::Keypad5},
    {SDL_SCANCODE_KP_6, PcKey::Keypad6},
    {SDL_SCANCODE_KP_PLUS, PcKey::KeypadPlus},
    {SDL_SCANCODE_KP_1, PcKey::Keypad1},
    {SDL_SCANCODE_KP_2, PcKey::Keypad2},
    {SDL_SCANCODE_KP_3, PcKey::Keypad3},
    {SDL_SCANCODE_KP_0, PcKey::Keypad0},
    {SDL_SCANCODE_KP_PERIOD, PcKey::KeypadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, PcKey::NonUsBackslash},
    {SDL_SCANCODE_F11, PcKey::F11},
    {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_KP_ENTER, PcKey::KeypadEnter},
    {SDL_SCANCODE_RCTRL, PcKey::RightCtrl},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KeypadDivide},
    {SDL_SCANCODE_PRINTSCREEN, PcKey::PrintScreen},
    {SDL_SCANCODE_SYSREQ, PcKey::PrintScreen},  // Alt+PrtSc: the PC sends it as SysRq
    {SDL_SCANCODE_RALT, PcKey::RightAlt},
    {SDL_SCANCODE_HOME, PcKey::Home},
    {SDL_SCANCODE_UP, PcKey::Up},
    {SDL_SCANCODE_PAGEUP, PcKey::PageUp},
    {SDL_SCANCODE_LEFT, PcKey::Left},
    {SDL_SCANCODE_RIGHT, PcKey::Right},
    {SDL_SCANCODE_END, PcKey::End},
    {SDL_SCANCODE_DOWN, PcKey::Down},
    {SDL_SCANCODE_PAGEDOWN, PcKey::PageDown},
    {SDL_SCANCODE_INSERT, PcKey::Insert},
    {SDL_SCANCODE_DELETE, PcKey::Delete},
    {SDL_SCANCODE_PAUSE, PcKey::Pause},
};

constexpr std::array<PcKey, SDL_NUM_SCANCODES> makeLookup() {
  // Value-initialised, so a position the table does not list holds PcKey's zero value;
  // pcKeyForScancode relies on that being None. The filling happens at compile time, where a
  // listed scancode outside the array would be a compile error.
  std::array<PcKey, SDL_NUM_SCANCODES> lookup{};
  for (const auto& [scancode, key] : ScancodeTable) lookup[scancode] = key;
  return lookup;
}
constexpr std::array<PcKey, SDL_NUM_SCANCODES> Lookup = makeLookup();

// One code point of UTF-8 text; advances text. Malformed sequences give U+FFFD.
char32_t nextCodePoint(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  // The lead byte's high bits tell how many continuation bytes follow, its low bits start the
  // value, and each continuation byte adds six more. E2 94 80 gives 2, then 2 << 6 | 14h = 94h,
  // then 94h << 6 | 0 = 2500h.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    // A stray continuation byte or an invalid lead: one byte is already consumed, so the caller's
    // loop still moves on.
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    // The terminating zero fails this test as well, so a sequence cut off by the end of the text
    // does not read past it.
    if ((*text & 0xC0) != 0x80) return 0xFFFD;  // the next lead byte is not consumed
    c = c << 6 | (*text++ & 0x3F);
  }
  return c;
}

}  // namespace

PcKey pcKeyForScancode(SDL_Scancode scancode) {
  // Lookup has exactly SDL_NUM_SCANCODES entries, so a value outside that range must be turned
  // away before indexing.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return PcKey::None;
  return Lookup[scancode];
}

Modifiers pcModifiers(std::uint16_t sdlKeymod) {
  Modifiers mods;
  mods.shift = (sdlKeymod & KMOD_SHIFT) != 0;
  mods.ctrl = (sdlKeymod & KMOD_CTRL) != 0;
  mods.alt = (sdlKeymod & KMOD_ALT) != 0;
  mods.capsLock = (sdlKeymod & KMOD_CAPS) != 0;
  mods.numLock = (sdlKeymod & KMOD_NUM) != 0;
  return mods;
}

bool typesText(PcKey key, Modifiers mods) {
  if (mods.ctrl || mods.alt) return false;
  const std::optional<KeyRecord> record = biosKeyFor(key, mods);
  return record && record->character >= 0x20 && record->character <= 0x7E;
}

std::size_t cp437FromUtf8(const char* text, std::uint8_t* out, std::size_t capacity) {
  std::size_t count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Stops at the terminator or when out is full; the rest of a longer text is cut off, and no
  // terminator is written.
  while (*p != 0 && count < capacity) {
    const char32_t c = nextCodePoint(p);
    if (c < 0x80) {
      out[count++] = static_cast<std::uint8_t>(c);
    } else if (const std::optional<std::uint8_t> byte = cp437FromUnicode(c)) {
      out[count++] = *byte;
    }
  }
  return count;
}

bool togglesFullScreen(SDL_Scancode scancode, std::uint16_t sdlKeymod) {
  return (sdlKeymod & KMOD_ALT) != 0 &&
         (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER);
}

void SdlKeyboard::keyDown(SDL_Scancode scancode, std::uint16_t sdlKeymod) {
  const PcKey key = pcKeyForScancode(scancode);
  keymod_ = sdlKeymod;
  // Set before the early return, so text that follows an unknown key or Alt+Enter is dropped; only
  // a printable key that the hook lets through changes it below.
  textOwner_ = TextOwner::DroppedKey;
  if (key == PcKey::None || togglesFullScreen(scancode, sdlKeymod)) return;
  const Modifiers mods = pcModifiers(sdlKeymod);
  // Recorded whatever the hook answers, so a press that the hook swallows still gets its release
  // in keyUp. A repeat sets the same bit again.
  pressed_.set(scancode);
  const bool passed = hookPassesKey(keyboard_, key, true, mods);
  if (typesText(key, mods)) {
    if (passed) {
      textOwner_ = TextOwner::PassedKey;
      // The record exists here, because typesText returned true only after finding one for the
      // same key and modifiers.
      textScan_ = biosKeyFor(key, mods)->scan;
    }
  } else if (passed) {
    if (const std::optional<KeyRecord> record = biosKeyFor(key, mods))
      storeBiosKey(buffer_, *record);
  }
}

void SdlKeyboard::keyUp(SDL_Scancode scancode, std::uint16_t sdlKeymod) {
  keymod_ = sdlKeymod;
  // When Enter goes down with Alt held, keyDown returns before setting its bit, so its release is
  // dropped here even if Alt was let go first.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES || !pressed_.test(scancode)) return;
  pressed_.reset(scancode);
  hookPassesKey(keyboard_, pcKeyForScancode(scancode), false, pcModifiers(sdlKeymod));
}

void SdlKeyboard::textInput(const char* utf8) {
  const TextOwner owner = textOwner_;
  // The note serves one text event; a further one before the next key press counts as text of its
  // own.
  textOwner_ = TextOwner::None;
  // SDL still makes text of Left Alt with a key; the PC's Alt+key has its own code instead.
  if (owner == TextOwner::DroppedKey || (keymod_ & KMOD_LALT) != 0) return;
  // Large enough for SDL's whole text: each output byte uses up at least one UTF-8 byte.
  std::uint8_t characters[SDL_TEXTINPUTEVENT_TEXT_SIZE];
  const std::size_t count = cp437FromUtf8(utf8, characters, sizeof characters);
  for (std::size_t i = 0; i < count; ++i) {
    // If the key's text holds several characters, they all get that key's scan code.
    std::uint8_t scan = textScan_;
    if (owner == TextOwner::None) {
      // A text without a key of its own: the scan code of the key that types it on the PC.
      const TypedKey typed = keyTyping(characters[i]);
      const std::optional<KeyRecord> record = biosKeyFor(typed.key, typed.mods);
      // A character for which biosKeyFor finds no record is stored with scan code 0.
      scan = record ? record->scan : 0;
    }
    storeBiosKey(buffer_, KeyRecord{characters[i], scan});
  }
}

}  // namespace veltra::host
