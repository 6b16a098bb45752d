// Placeholder keyboard service (to be replaced).
#include "runtime/keyboard.h"

#include "runtime/runtime.h"

namespace veltra {

HookVerdict keyboardHook(KeyboardState&, const RawKey&) { return HookVerdict::PassOn; }

KeyboardEvent takeKeyboardEvent(KeyboardState& keyboard) {
  keyboard.hookInstalled.store(true);
  keyboard.eventPending.exchange(0);
  return KeyboardEvent::None;
}

KeyText pollKey(Runtime& rt) {
  rt.host.display->present(rt.graphics.screen, host::Display::Moment::Frame);
  KeyText key;
  if (rt.lifetime.inputRedirected) {
    const int byte = rt.host.console->readInputByte();
    if (byte < 0) endProgram();
    key.length = 1;
    key.bytes[0] = static_cast<std::uint8_t>(byte);
    return key;
  }
  host::KeyRecord record;
  if (!rt.host.keys->takeKey(record)) return key;
  if (record.character == 0) {
    key.length = 2;
    key.bytes[1] = record.scan;
  } else {
    key.length = 1;
    key.bytes[0] = record.character;
  }
  return key;
}

std::string waitKey(Runtime& rt, std::int16_t count, std::int16_t) {
  if (count < 0) raiseError(IllegalFunctionCall);
  std::string text;
  rt.host.display->present(rt.graphics.screen, host::Display::Moment::KeyWait);
  for (int i = 0; i < count; ++i) {
    if (rt.lifetime.inputRedirected) {
      const int byte = rt.host.console->readInputByte();
      if (byte < 0) endProgram();
      text.push_back(static_cast<char>(byte));
    } else {
      text.push_back(static_cast<char>(rt.host.keys->waitForKey().character));
    }
  }
  return text;
}

}  // namespace veltra
