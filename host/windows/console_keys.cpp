#include "host/windows/console_keys.h"

#include <windows.h>

#include "host/pc_keys.h"
#include "host/windows/console_control.h"
#include "host/windows/console_key_event.h"
#include "host/windows/console_modes.h"

namespace veltra::host {

namespace {

// Keys one by one, no echo, Ctrl+C a key; the window's size changes and the mouse are not asked
// for. Extended flags kept so that the console's own editing settings come back unchanged.
constexpr DWORD KeysMode = ENABLE_EXTENDED_FLAGS;

ConsoleKeyEvent eventOf(const KEY_EVENT_RECORD& record) {
  ConsoleKeyEvent event;
  event.down = record.bKeyDown != 0;
  event.virtualKey = record.wVirtualKeyCode;
  event.scan = record.wVirtualScanCode;
  event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
  event.controlState = record.dwControlKeyState;
  return event;
}

}  // namespace

ConsoleKeys::ConsoleKeys(veltra::KeyboardState& keyboard) : keyboard_(keyboard) {
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_ == nullptr || !setConsoleInputMode(KeysMode)) return;
  reader_ = std::thread([this] { readLoop(); });
}

ConsoleKeys::~ConsoleKeys() {
  if (stop_ != nullptr) SetEvent(stop_);
  if (reader_.joinable()) reader_.join();
  if (stop_ != nullptr) CloseHandle(stop_);
  restoreConsoleModes();
}

void ConsoleKeys::readLoop() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE watched[2] = {stop_, input};
  INPUT_RECORD records[32];
  for (;;) {
    if (WaitForMultipleObjects(2, watched, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    DWORD count = 0;
    if (ReadConsoleInputW(input, records, 32, &count) == 0) break;  // the console has gone
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
      const ConsoleKey key = consoleKeyOf(eventOf(record));
      // A held key repeats as the PC's typematic does: one press per repeat.
      const WORD presses =
          record.bKeyDown != 0 && record.wRepeatCount > 1 ? record.wRepeatCount : 1;
      for (WORD n = 0; n < presses; ++n) {
        if (hookPassesKey(keyboard_, key.key, record.bKeyDown != 0, key.mods) && key.record)
          storeBiosKey(buffer_, *key.record);
      }
    }
  }
  // No key can come any more: the program ends in order.
  buffer_.requestEnd();
  requestEndFromHost();
}

}  // namespace veltra::host
