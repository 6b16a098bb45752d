// The PC keyboard of the host's key sources: the BIOS records of keys with their modifiers, what
// the program reads for them, the raw bytes through the hook, and the break marker.
#include "host/pc_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "host/key_buffer.h"
#include "tests/support/fakes.h"

namespace veltra::host {
namespace {

// The arguments stand in the order shift, ctrl, alt, so with(false, true, true) is Ctrl+Alt. The
// lock states keep their defaults; tests that need Caps Lock or NumLock build their own value.
Modifiers with(bool shift, bool ctrl, bool alt) {
  Modifiers mods;
  mods.shift = shift, mods.ctrl = ctrl, mods.alt = alt;
  return mods;
}
const Modifiers Plain{}, ShiftHeld = with(true, false, false), CtrlHeld = with(false, true, false),
                         AltHeld = with(false, false, true);

// Adding the values one by one keeps a leading zero byte: bytes({0, 72}) is two characters long,
// while a string made from the literal "\0H" would end at the zero and be empty.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

// What the program's poll returns for the BIOS record of a key.
std::string programText(KeyRecord record) {
  // The runtime holds plain pointers to these three fakes. They are declared before it, so they
  // outlive it and are still there when the poll runs.
  testing::FakeKeys keys;
  testing::FakeDisplay display;
  testing::FakeConsole console;
  auto rt = std::make_unique<Runtime>();
  rt->host.keys = &keys;
  rt->host.display = &display;
  rt->host.console = &console;
  keys.keys.push_back(record);
  // The text is copied into a string here, because the runtime and the fakes are gone once the
  // function returns.
  return std::string(pollKey(*rt).view());
}

// Each key goes two steps: biosKeyFor must give a record, then the program's poll turns that
// record into text. An empty text therefore means a record exists but the program reads nothing
// from it; keys with no record at all have their own test. Keys without a character read as a zero
// byte and a second byte, so F1 gives 0, 59 alone and 0, 0x54 with Shift.
TEST(PcKeys, KeysWithModifiersReadAsThePcGivesThem) {
  struct Case {
    PcKey key;
    Modifiers mods;
    std::string text;  // what the program's poll returns
  } cases[] = {
      {PcKey::Up, Plain, bytes({0, 72})},
      {PcKey::Keypad8, Plain, bytes({0, 72})},
      {PcKey::Down, Plain, bytes({0, 0x50})},
      {PcKey::Left, Plain, bytes({0, 0x4B})},
      {PcKey::Right, Plain, bytes({0, 0x4D})},
      {PcKey::Home, Plain, bytes({0, 0x47})},
      {PcKey::End, Plain, bytes({0, 0x4F})},
      {PcKey::PageUp, Plain, bytes({0, 0x49})},
      {PcKey::PageDown, Plain, bytes({0, 0x51})},
      {PcKey::Insert, Plain, bytes({0, 0x52})},
      {PcKey::Delete, Plain, bytes({0, 0x53})},
      {PcKey::Left, CtrlHeld, bytes({0, 0x73})},
      {PcKey::Right, CtrlHeld, bytes({0, 0x74})},
      {PcKey::End, CtrlHeld, bytes({0, 0x75})},
      {PcKey::PageDown, CtrlHeld, bytes({0, 0x76})},
      {PcKey::Home, CtrlHeld, bytes({0, 0x77})},
      {PcKey::PageUp, CtrlHeld, bytes({0, 0x84})},
      {PcKey::Up, CtrlHeld, ""},  // 8Dh: dropped
      {PcKey::Up, AltHeld, ""},
      {PcKey::F1, Plain, bytes({0, 59})},
      {PcKey::F10, Plain, bytes({0, 0x44})},
      {PcKey::F1, ShiftHeld, bytes({0, 0x54})},
      {PcKey::F10, CtrlHeld, bytes({0, 0x67})},
      {PcKey::F10, AltHeld, bytes({0, 0x71})},
      {PcKey::F11, Plain, bytes({0, 0x85})},
      {PcKey::F12, Plain, bytes({0, 134})},
      {PcKey::F11, ShiftHeld, bytes({0, 0x87})},
      {PcKey::F12, CtrlHeld, bytes({0, 0x8A})},
      {PcKey::F12, AltHeld, bytes({0, 0x8C})},
      {PcKey::X, AltHeld, bytes({0, 45})},
      {PcKey::Q, with(true, true, true), bytes({0, 0x10})},  // Alt wins over Ctrl and Shift
      {PcKey::M, AltHeld, bytes({0, 0x32})},
      {PcKey::Digit1, AltHeld, bytes({0, 0x78})},
      {PcKey::Digit0, AltHeld, bytes({0, 0x81})},
      {PcKey::Minus, AltHeld, bytes({0, 0x82})},
      {PcKey::Equals, AltHeld, bytes({0, 0x83})},
      {PcKey::Digit2, CtrlHeld, bytes({0, 3})},
      {PcKey::Tab, ShiftHeld, bytes({0, 15})},
      {PcKey::Tab, CtrlHeld, ""},
      {PcKey::PrintScreen, CtrlHeld, bytes({0, 0x72})},
      {PcKey::Enter, AltHeld, ""},  // the window's full-screen toggle never reaches the program
      {PcKey::Backspace, AltHeld, ""},
      {PcKey::Escape, AltHeld, ""},
      {PcKey::Keypad5, Plain, ""},
      {PcKey::Enter, Plain, "\r"},
      {PcKey::KeypadEnter, Plain, "\r"},
      {PcKey::Enter, CtrlHeld, "\n"},
      {PcKey::Escape, Plain, bytes({27})},
      {PcKey::Backspace, Plain, bytes({8})},
      {PcKey::Backspace, CtrlHeld, bytes({0x7F})},
      {PcKey::Tab, Plain, "\t"},
      {PcKey::C, CtrlHeld, bytes({3})},
      {PcKey::Z, CtrlHeld, bytes({26})},
      {PcKey::X, Plain, "x"},
      {PcKey::X, ShiftHeld, "X"},
      {PcKey::Slash, ShiftHeld, "?"},
      {PcKey::KeypadDivide, Plain, "/"},
      {PcKey::Space, AltHeld, " "},
  };
  for (const Case& c : cases) {
    const std::optional<KeyRecord> record = biosKeyFor(c.key, c.mods);
    // A missing record ends the test here, before it is dereferenced. The key is printed in hex to
    // tell which case failed.
    ASSERT_TRUE(record) << std::hex << static_cast<int>(c.key);
    EXPECT_EQ(programText(*record), c.text) << std::hex << static_cast<int>(c.key);
  }
}

// Shift reverses a lock instead of adding to it. Caps Lock gives 'A' and Caps Lock with Shift
// gives 'a'; NumLock gives '8' on the keypad and NumLock with Shift gives the cursor key again.
TEST(PcKeys, LockStatesChooseLettersAndKeypadDigits) {
  Modifiers caps;
  caps.capsLock = true;
  EXPECT_EQ(biosKeyFor(PcKey::A, caps)->character, 'A');
  // The same value is changed in place, so Caps Lock and Shift both hold for the next two checks.
  caps.shift = true;
  EXPECT_EQ(biosKeyFor(PcKey::A, caps)->character, 'a');
  EXPECT_EQ(biosKeyFor(PcKey::Digit1, caps)->character, '!');  // Caps Lock leaves digits alone
  Modifiers num;
  num.numLock = true;
  EXPECT_EQ(biosKeyFor(PcKey::Keypad8, num)->character, '8');
  // Shift without NumLock also gives the digit, as exactly one of the two is on.
  EXPECT_EQ(biosKeyFor(PcKey::Keypad8, ShiftHeld)->character, '8');
  // With both on they cancel out, and the key has character 0 like the plain cursor key.
  num.shift = true;
  EXPECT_EQ(biosKeyFor(PcKey::Keypad8, num)->character, 0);
  EXPECT_EQ(biosKeyFor(PcKey::Up, num)->scan, 0x48);  // the grey keys ignore NumLock
}

// No record is different from a record the program drops: here the optional itself is empty.
// Pause, ScrollLock and PrintScreen are in the list only without modifiers, since each of them has
// a record with Ctrl.
TEST(PcKeys, KeysWithoutARecord) {
  for (PcKey key : {PcKey::LeftShift, PcKey::RightShift, PcKey::LeftCtrl, PcKey::RightCtrl,
                    PcKey::LeftAlt, PcKey::RightAlt, PcKey::CapsLock, PcKey::NumLock,
                    PcKey::ScrollLock, PcKey::Pause, PcKey::PrintScreen})
    EXPECT_FALSE(biosKeyFor(key, Plain)) << std::hex << static_cast<int>(key);
  // Ctrl has no record for most digits to fall back on: Ctrl+1 gives none, though Ctrl+2 reads as
  // 0, 3.
  EXPECT_FALSE(biosKeyFor(PcKey::Digit1, CtrlHeld));
  EXPECT_FALSE(biosKeyFor(PcKey::Delete, with(false, true, true)));
}

// The marker is a record with character and scan both zero. An extended key also has character 0
// but a scan code that is not, such as 0x48 for Up, so the two can be told apart.
TEST(PcKeys, CtrlBreakIsTheBreakMarker) {
  for (PcKey key : {PcKey::Pause, PcKey::ScrollLock}) {
    const std::optional<KeyRecord> record = biosKeyFor(key, CtrlHeld);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->character, 0);
    EXPECT_EQ(record->scan, 0);
  }
}

// A round trip: keyTyping picks a key with modifiers for the code, and biosKeyFor must turn these
// back into the same character. It runs over all codes from 0 to 0x7F, zero included.
TEST(PcKeys, EveryAsciiCodeIsTypedByAKeyThatGivesIt) {
  for (int c = 0; c < 0x80; ++c) {
    const TypedKey typed = keyTyping(static_cast<std::uint8_t>(c));
    ASSERT_NE(typed.key, PcKey::None) << c;
    const std::optional<KeyRecord> record = biosKeyFor(typed.key, typed.mods);
    ASSERT_TRUE(record) << c;
    EXPECT_EQ(record->character, c) << c;
  }
  // The round trip accepts any key that gives the code, so the choice is pinned here for a few.
  // Code 13 could also come from Ctrl+M, but must be Enter without Ctrl; 0x80 lies past ASCII and
  // has no key.
  EXPECT_EQ(keyTyping('x').key, PcKey::X);
  EXPECT_FALSE(keyTyping('x').mods.shift);
  EXPECT_TRUE(keyTyping('?').mods.shift);
  EXPECT_EQ(keyTyping(3).key, PcKey::C);
  EXPECT_TRUE(keyTyping(3).mods.ctrl);
  EXPECT_EQ(keyTyping(13).key, PcKey::Enter);
  EXPECT_FALSE(keyTyping(13).mods.ctrl);
  EXPECT_EQ(keyTyping(0x80).key, PcKey::None);
}

// The checks include both ends of the range, 0x80 and 0xFF. A character outside the upper half
// gives no value, and that includes plain 'A', so ASCII has to be handled before this lookup.
TEST(PcKeys, CodePage437UpperHalf) {
  EXPECT_EQ(cp437FromUnicode(U'\u00C7'), 0x80);
  EXPECT_EQ(cp437FromUnicode(U'\u00E9'), 0x82);
  EXPECT_EQ(cp437FromUnicode(U'\u2592'), 0xB1);
  EXPECT_EQ(cp437FromUnicode(U'\u03B1'), 0xE0);
  EXPECT_EQ(cp437FromUnicode(U'\u00B2'), 0xFD);
  EXPECT_EQ(cp437FromUnicode(U'\u25A0'), 0xFE);
  EXPECT_EQ(cp437FromUnicode(U'\u00A0'), 0xFF);
  EXPECT_FALSE(cp437FromUnicode(U'\u20AC'));
  EXPECT_FALSE(cp437FromUnicode(U'A'));
}

// A release sends the scan code with its top bit set, and a prefix byte comes first on press and
// release alike.
TEST(PcKeys, RawBytesCarryPrefixesAndTheBreakAndSysRqForms) {
  const RawSequence up = rawBytesFor(PcKey::Up, true, Plain);
  ASSERT_EQ(up.count, 2);
  EXPECT_EQ(up.bytes[0].scanByte, 0xE0);
  EXPECT_EQ(up.bytes[1].scanByte, 0x48);
  // 0x48 with the top bit set is 0xC8.
  EXPECT_EQ(rawBytesFor(PcKey::Up, false, Plain).bytes[1].scanByte, 0xC8);
  const RawSequence brk = rawBytesFor(PcKey::Pause, false, CtrlHeld);
  ASSERT_EQ(brk.count, 2);
  // This is the release of 0x46, again with the top bit set.
  EXPECT_EQ(brk.bytes[1].scanByte, 0xC6);
  EXPECT_EQ(rawBytesFor(PcKey::Pause, false, Plain).count, 0);  // Pause sends all on its press
  EXPECT_EQ(rawBytesFor(PcKey::PrintScreen, true, AltHeld).bytes[0].scanByte, 0x54);
  const RawSequence x = rawBytesFor(PcKey::X, true, CtrlHeld);
  ASSERT_EQ(x.count, 1);
  EXPECT_TRUE(x.bytes[0].ctrl);
}

// Every test gets a new keyboard state and an empty buffer, and starts without the hook.
struct DeliveryFixture : ::testing::Test {
  KeyboardState keyboard;
  KeyBuffer buffer;

  // Taking events is all it needs to bring the hook in; the loop goes on until None so that no
  // earlier event is left for the test to find.
  void installHook() {
    while (takeKeyboardEvent(keyboard) != KeyboardEvent::None) {
    }
  }
  // The modifiers are passed as flags with both the press and the release; no separate Ctrl or
  // Shift key is delivered.
  void press(PcKey key, Modifiers mods = {}) {
    deliverPcKey(keyboard, buffer, key, true, mods);
    deliverPcKey(keyboard, buffer, key, false, mods);
  }
  // Empties the buffer as it reads, oldest record first, as pairs of character and scan. A second
  // call would find nothing.
  std::vector<std::pair<int, int>> buffered() {
    std::vector<std::pair<int, int>> records;
    for (KeyRecord r; buffer.takeKey(r);) records.emplace_back(r.character, r.scan);
    return records;
  }
  using Records = std::vector<std::pair<int, int>>;
};

// The records of A and Up were waiting already, so the single {0, 0} shows that Ctrl+Break clears
// the buffer before it leaves its marker. No break request is raised.
TEST_F(DeliveryFixture, BeforeTheHookCtrlBreakLeavesOnlyTheMarker) {
  press(PcKey::A);
  press(PcKey::Up);
  press(PcKey::Pause, CtrlHeld);
  EXPECT_EQ(buffered(), (Records{{0, 0}}));
  EXPECT_EQ(keyboard.breakRequest.load(), 0);
}

// Each event is taken right after its key, as the pause state decides what happens to the next
// one. At the end only A and Ctrl+PrintScreen are in the buffer: the break left no marker, B was
// used up by resuming, and the echo key both raised its event and left its record.
TEST_F(DeliveryFixture, TheHookTakesBreakAndPauseOutOfTheStream) {
  installHook();
  press(PcKey::A);
  press(PcKey::Pause, CtrlHeld);
  EXPECT_EQ(takeKeyboardEvent(keyboard), KeyboardEvent::Break);
  press(PcKey::Pause);
  EXPECT_EQ(takeKeyboardEvent(keyboard), KeyboardEvent::PauseToggle);
  press(PcKey::B);  // resumes, and is not delivered
  EXPECT_EQ(takeKeyboardEvent(keyboard), KeyboardEvent::PauseToggle);
  press(PcKey::PrintScreen, CtrlHeld);
  EXPECT_EQ(takeKeyboardEvent(keyboard), KeyboardEvent::EchoToggle);
  EXPECT_EQ(buffered(), (Records{{'a', 0x1E}, {0, 0x72}}));
}

// Three more presses than fit leave the count at Capacity.
TEST_F(DeliveryFixture, AFullBufferLosesTheKey) {
  for (std::size_t i = 0; i < KeyBuffer::Capacity + 3; ++i) press(PcKey::X);
  EXPECT_EQ(buffered().size(), KeyBuffer::Capacity);
}

}  // namespace
}  // namespace veltra::host
