#include "runtime/keyboard.h"

#include "runtime/runtime.h"

namespace veltra {

namespace {

// What a key taken from the BIOS buffer turns out to be.
enum class KeyKind : std::uint8_t { BreakMarker, Extended, Character, Dropped };

// The extended codes the service hands out; every other one is dropped.
constexpr bool isKnownExtendedCode(std::uint8_t code) {
  return code == 0x03 || code == 0x0F || (code >= 0x10 && code <= 0x19) ||
         (code >= 0x1E && code <= 0x26) || (code >= 0x2C && code <= 0x32) ||
         (code >= 0x3B && code <= 0x44) || code == 0x47 || code == 0x48 || code == 0x49 ||
         code == 0x4B || code == 0x4D || (code >= 0x4F && code <= 0x53) ||
         (code >= 0x54 && code <= 0x8C);
}

// Character 0 with scan 0 is the marker the BIOS stores for Ctrl+Break while the hook is not
// active. The enhanced BIOS reports the grey keys with character E0h (and some keys with F0h)
// beside the scan code, so those count as extended keys too.
KeyKind classify(const host::KeyRecord& key, bool enhancedKeyboard) {
  if (key.character == 0 && key.scan == 0) return KeyKind::BreakMarker;
  const bool extended =
      key.character == 0 || (enhancedKeyboard && (key.character == 0xE0 || key.character == 0xF0));
  if (!extended) return KeyKind::Character;
  return isKnownExtendedCode(key.scan) ? KeyKind::Extended : KeyKind::Dropped;
}

// Keeps key as the look-ahead key unless it is dropped; true when it was kept.
bool keepUnlessDropped(KeyboardState& keyboard, const host::KeyRecord& key) {
  if (classify(key, keyboard.enhancedKeyboard) == KeyKind::Dropped) return false;
  keyboard.lookAheadKey = key;
  keyboard.haveLookAhead = true;
  return true;
}

// The availability test: whether a key is ready, taking it out of the BIOS buffer into
// lookAheadKey. A key with an extended code outside the table is taken and dropped: no key is
// ready then, even when more keys wait behind it.
bool keyReady(Runtime& rt) {
  if (rt.keyboard.haveLookAhead) return true;
  host::KeyRecord key;
  if (!rt.host.keys->takeKey(key)) return false;
  return keepUnlessDropped(rt.keyboard, key);
}

// Waits until a key is ready; dropped keys are waited past.
void waitUntilKeyReady(Runtime& rt) {
  while (!keyReady(rt)) keepUnlessDropped(rt.keyboard, rt.host.keys->waitForKey());
}

// The take: hands out the ready key and empties the slot.
host::KeyRecord takeReadyKey(KeyboardState& keyboard) {
  keyboard.haveLookAhead = false;
  return keyboard.lookAheadKey;
}

// One byte of redirected standard input; its end (or a failed read) ends the program.
std::uint8_t readRedirectedByte(Runtime& rt) {
  const int byte = rt.host.console->readInputByte();
  if (byte < 0) endProgram();
  return static_cast<std::uint8_t>(byte);
}

KeyText characterText(std::uint8_t character) {
  return KeyText{1, {character, 0}};
}

KeyText extendedText(std::uint8_t code) {
  return KeyText{2, {0, code}};
}

// A source of 0, or one whose low byte is FFh, is the keyboard; any other names a file.
bool isKeyboardSource(std::int16_t source) {
  return source == 0 || (static_cast<std::uint16_t>(source) & 0xFF) == 0xFF;
}

void raiseRequest(std::atomic<std::uint8_t>& request) {
  request.store(1);
}

// Marks something for the line check, and wakes a line check that waits through a pause.
void signalPending(KeyboardState& keyboard) {
  keyboard.eventPending.store(1);
  keyboard.eventPending.notify_all();
}

HookVerdict swallow(KeyboardState& keyboard) {
  signalPending(keyboard);
  return HookVerdict::Swallow;
}

bool isShiftScan(std::uint8_t scan) {
  return scan == scan::LeftShift || scan == scan::RightShift;
}

bool isLockOrModifierScan(std::uint8_t scan) {
  return scan == scan::CapsLock || scan == scan::NumLock || scan == scan::ScrollLock ||
         scan == scan::Alt || scan == scan::Ctrl;
}

}  // namespace

HookVerdict keyboardHook(KeyboardState& keyboard, const RawKey& key) {
  const std::uint8_t byte = key.scanByte;
  if (byte == scan::PrefixE0 || byte == scan::PrefixE1) return HookVerdict::PassOn;
  if (key.ctrl && byte == scan::PrintScreen) {
    raiseRequest(keyboard.echoToggleRequest);
    signalPending(keyboard);
  }
  const bool paused = keyboard.hookPaused.load() != 0;
  // While paused a release counts as the press of its key; otherwise a release (bit 7 set)
  // matches none of the tests below and is passed on.
  const std::uint8_t scan = paused ? static_cast<std::uint8_t>(byte & ~scan::ReleaseBit) : byte;
  if (key.ctrl && scan == scan::NumLock) {
    if (!key.alt && !paused) raiseRequest(keyboard.pauseRequest);
    return swallow(keyboard);
  }
  if (key.ctrl && scan == scan::ScrollLock) {
    // No network is installed on this host, so Ctrl+Alt+Break is swallowed as well.
    if (!key.alt) raiseRequest(paused ? keyboard.pauseRequest : keyboard.breakRequest);
    return swallow(keyboard);
  }
  if (paused) {
    if (isShiftScan(scan)) return HookVerdict::PassOn;
    if (!isLockOrModifierScan(scan)) raiseRequest(keyboard.pauseRequest);
    return swallow(keyboard);
  }
  return HookVerdict::PassOn;
}

bool deliverRawKey(KeyboardState& keyboard, const RawKey& key) {
  if (!keyboard.hookInstalled.load()) return true;
  return keyboardHook(keyboard, key) == HookVerdict::PassOn;
}

KeyboardEvent takeKeyboardEvent(KeyboardState& keyboard) {
  if (!keyboard.hookInstalled.load(std::memory_order_relaxed)) keyboard.hookInstalled.store(true);
  if (keyboard.eventPending.exchange(0) == 0) return KeyboardEvent::None;
  KeyboardEvent event = KeyboardEvent::None;
  if (keyboard.echoToggleRequest.exchange(0) != 0) {
    event = KeyboardEvent::EchoToggle;
  } else if (keyboard.pauseRequest.exchange(0) != 0) {
    keyboard.hookPaused.store(keyboard.hookPaused.load() ^ 1);
    event = KeyboardEvent::PauseToggle;
  } else if (keyboard.breakRequest.exchange(0) != 0) {
    keyboard.hookPaused.store(0);  // a break ends any pause
    event = KeyboardEvent::Break;
  }
  // On a hit the next call looks for further requests.
  if (event != KeyboardEvent::None) keyboard.eventPending.store(1);
  return event;
}

KeyText pollKey(Runtime& rt) {
  rt.host.display->present(rt.graphics.screen, host::Display::Moment::Frame);
  for (;;) {
    if (rt.lifetime.inputRedirected) return characterText(readRedirectedByte(rt));
    if (!keyReady(rt)) return KeyText{};
    const host::KeyRecord key = takeReadyKey(rt.keyboard);
    switch (classify(key, rt.keyboard.enhancedKeyboard)) {
      case KeyKind::Character:
        return characterText(key.character);
      case KeyKind::Extended:
        return extendedText(key.scan);
      case KeyKind::BreakMarker:
        break;  // discarded: the poll starts again
      case KeyKind::Dropped:
        break;  // never ready: the availability test drops such keys
    }
  }
}

std::string waitKey(Runtime& rt, std::int16_t count, std::int16_t source) {
  if (count < 0) raiseError(IllegalFunctionCall);
  // No file is ever open, so a source other than the keyboard names none.
  if (!isKeyboardSource(source)) raiseError(IllegalFunctionCall);
  std::string text;
  if (count == 0) return text;
  rt.host.display->present(rt.graphics.screen, host::Display::Moment::KeyWait);
  for (std::int16_t i = 0; i < count; ++i) {
    if (rt.lifetime.inputRedirected) {
      text.push_back(static_cast<char>(readRedirectedByte(rt)));
      continue;
    }
    waitUntilKeyReady(rt);
    const host::KeyRecord key = takeReadyKey(rt.keyboard);
    // An extended key and the break marker both read as the byte 0.
    const bool character = classify(key, rt.keyboard.enhancedKeyboard) == KeyKind::Character;
    text.push_back(static_cast<char>(character ? key.character : 0));
  }
  return text;
}

}  // namespace veltra
