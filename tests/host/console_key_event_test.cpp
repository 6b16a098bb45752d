// A Windows console's key events as PC keys: the key the hook sees and what the BIOS buffers.
#include "host/windows/console_key_event.h"

#include <gtest/gtest.h>

namespace veltra::host {
namespace {

using E = ConsoleKeyEvent;

// Builds a key press, never a release. The state and virtual key default to 0, so most rows give
// only scan code and character. Scan 0x45 stands for both Pause and NumLock in the table, so those
// rows also pass a virtual key.
ConsoleKeyEvent down(std::uint16_t scan, char16_t character, std::uint32_t state = 0,
                     std::uint16_t virtualKey = 0) {
  ConsoleKeyEvent event;
  event.down = true;
  event.scan = scan;
  event.character = character;
  event.controlState = state;
  event.virtualKey = virtualKey;
  return event;
}

// Ctrl alone, for the ctrl_break row, whose expected record is looked up with biosKeyFor.
Modifiers ctrl() {
  Modifiers mods;
  mods.ctrl = true;
  return mods;
}

// An empty record means that the event names a key but buffers nothing: the release row still
// expects PcKey::A.
struct Case {
  const char* name;
  ConsoleKeyEvent event;
  PcKey key;
  std::optional<KeyRecord> record;
};

class ConsoleKeyEvents : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleKeyEvents, AreThePcKeys) {
  const ConsoleKey key = consoleKeyOf(GetParam().event);
  EXPECT_EQ(key.key, GetParam().key);
  // Ends the test when only one side has a record, so the expected one is not dereferenced empty
  // below. Both empty passes.
  ASSERT_EQ(key.record.has_value(), GetParam().record.has_value());
  if (key.record) {
    EXPECT_EQ(key.record->character, GetParam().record->character);
    EXPECT_EQ(key.record->scan, GetParam().record->scan);
  }
}

// Scan 0x48 is Up when enhanced, but Keypad8 with NumLock on and no enhanced flag. U+00E9 is
// buffered as 0x82 with scan 0, while U+0151 gives no record.
INSTANTIATE_TEST_SUITE_P(
    Windows, ConsoleKeyEvents,
    ::testing::Values(
        Case{"letter", down(0x1E, 'a'), PcKey::A, KeyRecord{'a', 0x1E}},
        Case{"shifted_letter", down(0x1E, 'A', E::Shift), PcKey::A, KeyRecord{'A', 0x1E}},
        Case{"ctrl_c_is_a_key", down(0x2E, 3, E::LeftCtrl), PcKey::C, KeyRecord{3, 0x2E}},
        Case{"alt_letter", down(0x2D, 'x', E::LeftAlt), PcKey::X,
             biosKeyFor(PcKey::X,
                        [] {
                          // Only Alt is set, so the expected record comes from biosKeyFor, not
                          // from the event's 'x'.
                          Modifiers m;
                          m.alt = true;
                          return m;
                        }())},
        Case{"escape", down(0x01, 27), PcKey::Escape, KeyRecord{27, 0x01}},
        Case{"f1", down(0x3B, 0), PcKey::F1, KeyRecord{0, 0x3B}},
        Case{"grey_up", down(0x48, 0, E::Enhanced), PcKey::Up, biosKeyFor(PcKey::Up, {})},
        Case{"keypad_8", down(0x48, '8', E::NumLockOn), PcKey::Keypad8, KeyRecord{'8', 0x48}},
        Case{"grey_enter", down(0x1C, 13, E::Enhanced), PcKey::KeypadEnter,
             biosKeyFor(PcKey::KeypadEnter, {})},
        Case{"pause", down(0x45, 0, 0, E::VirtualPause), PcKey::Pause, std::nullopt},
        Case{"numlock", down(0x45, 0, E::Enhanced, E::VirtualNumLock), PcKey::NumLock,
             std::nullopt},
        Case{"ctrl_break", down(0x46, 0, E::LeftCtrl | E::Enhanced, E::VirtualCancel),
             PcKey::ScrollLock, biosKeyFor(PcKey::ScrollLock, ctrl())},
        Case{"altgr_types_its_character", down(0x10, '@', E::RightAlt | E::LeftCtrl), PcKey::Q,
             KeyRecord{'@', 0x10}},
        Case{"layout_character_in_cp437", down(0x1A, u'\u00E9'), PcKey::LeftBracket,
             KeyRecord{0x82, 0}},
        Case{"character_without_cp437", down(0x1A, u'\u0151'), PcKey::LeftBracket, std::nullopt},
        Case{"release", ConsoleKeyEvent{false, 0, 0x1E, 'a', 0}, PcKey::A, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace veltra::host
