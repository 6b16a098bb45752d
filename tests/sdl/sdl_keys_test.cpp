// The window's keyboard: SDL key and text events into the BIOS buffer and through the hook.
#if VELTRA_WITH_SDL

#include "host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "host/key_buffer.h"
#include "runtime/keyboard.h"

namespace veltra::host {
namespace {

// Buffered keys as (character, scan) pairs.
using Records = std::vector<std::pair<int, int>>;

// One keyboard under test: events go in through keys, and results come out as buffered records or
// as request flags in the keyboard state. The SdlKeyboard is built from the other two members, so
// they must be declared before it.
struct Window {
  std::unique_ptr<KeyboardState> keyboard = std::make_unique<KeyboardState>();
  KeyBuffer buffer;
  SdlKeyboard keys{*keyboard, buffer};

  // A press, its text event (if any), and the release, as SDL delivers them.
  void type(SDL_Scancode scancode, std::uint16_t mods, const char* text = nullptr) {
    // The key goes down before its text arrives because the record joins the two: the character
    // from the text, the scan code from the key.
    keys.keyDown(scancode, mods);
    if (text != nullptr) keys.textInput(text);
    keys.keyUp(scancode, mods);
  }
  // Reading takes the keys out, so a second call returns only what was typed since the first.
  Records buffered() {
    Records records;
    KeyRecord key;
    while (buffer.takeKey(key)) records.emplace_back(key.character, key.scan);
    return records;
  }
};

// One key press and the records it must leave; an empty list means that nothing may reach the
// buffer.
struct KeyCase {
  const char* what;
  SDL_Scancode scancode;
  std::uint16_t mods;
  const char* text;  // the text event SDL sends after the key, if any
  Records expected;
};

class SdlKeyTable : public ::testing::TestWithParam<KeyCase> {};

// Characters come from the text event, with the scan code of the key's position; Ctrl, Alt and
// the keys without a character from the key event.
TEST_P(SdlKeyTable, GivesTheBiosRecord) {
  const KeyCase& c = GetParam();
  // A fresh window for each row, so no held key or unread record carries over.
  Window window;
  window.type(c.scancode, c.mods, c.text);
  EXPECT_EQ(window.buffered(), c.expected) << c.what;
}

// Each row ends in its (character, scan) records. Ctrl with a letter gives the letter's place in
// the alphabet: A is 1, Z is 26. Text arrives as UTF-8: the bytes C3 A9 are e acute, 0x82 in code
// page 437, while the euro sign E2 82 AC has no place there and leaves nothing. Keys without a
// character give 0, or 0xE0 for the grey arrows, which tells grey Up from keypad Up though both
// have scan code 0x48.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeyTable,
    ::testing::Values(
        KeyCase{"a", SDL_SCANCODE_A, KMOD_NONE, "a", {{'a', 0x1E}}},
        KeyCase{"? is Shift+slash", SDL_SCANCODE_SLASH, KMOD_LSHIFT, "?", {{'?', 0x35}}},
        KeyCase{"layout: the Y position typing z", SDL_SCANCODE_Y, KMOD_NONE, "z", {{'z', 0x15}}},
        KeyCase{"AltGr is no Alt", SDL_SCANCODE_Q, KMOD_MODE, "@", {{'@', 0x10}}},
        KeyCase{"e acute in code page 437", SDL_SCANCODE_2, KMOD_NONE, "\xC3\xA9", {{0x82, 0x03}}},
        KeyCase{"a character code page 437 lacks", SDL_SCANCODE_E, KMOD_MODE, "\xE2\x82\xAC", {}},
        KeyCase{"a dead key gives no text", SDL_SCANCODE_APOSTROPHE, KMOD_NONE, nullptr, {}},
        KeyCase{"Ctrl+A", SDL_SCANCODE_A, KMOD_LCTRL, nullptr, {{1, 0x1E}}},
        KeyCase{"Ctrl+Z", SDL_SCANCODE_Z, KMOD_RCTRL, nullptr, {{26, 0x2C}}},
        KeyCase{"Ctrl+1 has no code (SDL's text dropped)", SDL_SCANCODE_1, KMOD_LCTRL, "1", {}},
        KeyCase{"Alt+X, the text of Left Alt dropped", SDL_SCANCODE_X, KMOD_LALT, "x", {{0, 0x2D}}},
        KeyCase{"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, {{13, 0x1C}}},
        KeyCase{"Escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, {{27, 0x01}}},
        KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, {{8, 0x0E}}},
        KeyCase{"Tab", SDL_SCANCODE_TAB, KMOD_NONE, nullptr, {{9, 0x0F}}},
        KeyCase{"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, nullptr, {{0, 0x0F}}},
        KeyCase{"grey Up", SDL_SCANCODE_UP, KMOD_NONE, nullptr, {{0xE0, 0x48}}},
        KeyCase{"keypad Up", SDL_SCANCODE_KP_8, KMOD_NONE, nullptr, {{0, 0x48}}},
        KeyCase{"keypad 8 with NumLock", SDL_SCANCODE_KP_8, KMOD_NUM, "8", {{'8', 0x48}}},
        KeyCase{"F1", SDL_SCANCODE_F1, KMOD_NONE, nullptr, {{0, 0x3B}}},
        KeyCase{"Shift+F1", SDL_SCANCODE_F1, KMOD_RSHIFT, nullptr, {{0, 0x54}}},
        KeyCase{"F12", SDL_SCANCODE_F12, KMOD_NONE, nullptr, {{0, 0x86}}},
        KeyCase{"the 102nd key", SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, "<", {{'<', 0x56}}},
        KeyCase{"Alt+Enter toggles full screen only", SDL_SCANCODE_RETURN, KMOD_LALT, nullptr, {}},
        KeyCase{"a key the PC lacks", SDL_SCANCODE_APPLICATION, KMOD_NONE, "x", {}},
        KeyCase{"Left Windows", SDL_SCANCODE_LGUI, KMOD_NONE, nullptr, {}}),
    [](const auto& row) {
      // GoogleTest wants unique names of letters, digits and underscores. The index makes them
      // unique and other characters become underscores: row 7, "Ctrl+A", is named 7_Ctrl_A.
      std::string name = std::to_string(row.index) + "_";
      for (const char* c = row.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Either Alt with either Enter counts, and Ctrl does not. The table above checks the other half,
// that the combination leaves no record.
TEST(SdlKeys, AltEnterIsTheWindowsOwn) {
  EXPECT_TRUE(togglesFullScreen(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(togglesFullScreen(SDL_SCANCODE_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(togglesFullScreen(SDL_SCANCODE_RETURN, KMOD_LCTRL));
}

TEST(SdlKeys, RepeatsAndTextOfItsOwn) {
  Window window;
  window.keys.keyDown(SDL_SCANCODE_B, KMOD_NONE);
  window.keys.textInput("b");
  // No release comes between the two presses, and the held key must still give a second full
  // record.
  window.keys.keyDown(SDL_SCANCODE_B, KMOD_NONE);  // the typematic repeat
  window.keys.textInput("b");
  window.keys.keyUp(SDL_SCANCODE_B, KMOD_NONE);
  // B is already up, so its scan code 0x30 must not be used again: the record carries 0x35, the
  // slash key's position, as in the table's Shift+slash row.
  window.keys.textInput("?");  // an input method's text, no key of its own
  EXPECT_EQ(window.buffered(), (Records{{'b', 0x30}, {'b', 0x30}, {'?', 0x35}}));
}

// Keys held together, the hook's state before them, and what must follow: the three request flags
// and the records that still reach the buffer.
struct HookCase {
  const char* what;
  std::vector<std::pair<SDL_Scancode, std::uint16_t>> presses;  // held in order, then released
  bool paused;                                                  // the hook's paused state
  std::uint8_t breakRequest, pauseRequest, echoToggleRequest;
  Records expected;
};

class SdlHookTable : public ::testing::TestWithParam<HookCase> {};

// The combinations the hook takes out of the key stream, pressed in the window.
TEST_P(SdlHookTable, RaisesTheRequests) {
  const HookCase& c = GetParam();
  Window window;
  // The hook's state is set before the first key, so that every press of the row meets it.
  window.keyboard->hookInstalled = true;
  window.keyboard->hookPaused = c.paused ? 1 : 0;
  // Each press carries the modifiers in force at that moment, so a Ctrl key's own press already
  // includes Ctrl.
  for (const auto& [scancode, mods] : c.presses) {
    window.keys.keyDown(scancode, mods);
    // The letter A is the only key in these rows that types text. Sending it checks that a key
    // swallowed during a pause takes its text with it.
    if (scancode == SDL_SCANCODE_A) window.keys.textInput("a");
  }
  // Released last key first, so Ctrl is still held when the key pressed with it comes up.
  for (auto press = c.presses.rbegin(); press != c.presses.rend(); ++press)
    window.keys.keyUp(press->first, press->second);
  // All three flags are compared in every row, so a combination that raises a second request by
  // mistake fails too.
  EXPECT_EQ(window.keyboard->breakRequest.load(), c.breakRequest) << c.what;
  EXPECT_EQ(window.keyboard->pauseRequest.load(), c.pauseRequest) << c.what;
  EXPECT_EQ(window.keyboard->echoToggleRequest.load(), c.echoToggleRequest) << c.what;
  EXPECT_EQ(window.buffered(), c.expected) << c.what;
}

constexpr std::uint16_t Ctrl = KMOD_LCTRL;

// The numbers after the paused state are the break, pause and echo requests, in that order. Ctrl
// turns the Pause key from a pause (0, 1, 0) into a break (1, 0, 0). The two echo rows raise the
// same request (0, 0, 1) but are buffered with different scan codes, 0x72 and 0x96. A letter typed
// while paused raises the pause request as well, which here means resuming, and leaves no record.
INSTANTIATE_TEST_SUITE_P(
    Hook, SdlHookTable,
    ::testing::Values(
        HookCase{"Ctrl+NumLock pauses",
                 {{SDL_SCANCODE_LCTRL, Ctrl}, {SDL_SCANCODE_NUMLOCKCLEAR, Ctrl}},
                 false,
                 0,
                 1,
                 0,
                 {}},
        HookCase{
            "Pause alone is Ctrl+NumLock", {{SDL_SCANCODE_PAUSE, KMOD_NONE}}, false, 0, 1, 0, {}},
        HookCase{"NumLock alone", {{SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE}}, false, 0, 0, 0, {}},
        HookCase{"Ctrl+Pause is Break",
                 {{SDL_SCANCODE_RCTRL, KMOD_RCTRL}, {SDL_SCANCODE_PAUSE, KMOD_RCTRL}},
                 false,
                 1,
                 0,
                 0,
                 {}},
        HookCase{"Ctrl+Scroll Lock is Break",
                 {{SDL_SCANCODE_LCTRL, Ctrl}, {SDL_SCANCODE_SCROLLLOCK, Ctrl}},
                 false,
                 1,
                 0,
                 0,
                 {}},
        HookCase{"Ctrl+PrtSc toggles the echo and is buffered",
                 {{SDL_SCANCODE_LCTRL, Ctrl}, {SDL_SCANCODE_PRINTSCREEN, Ctrl}},
                 false,
                 0,
                 0,
                 1,
                 {{0, 0x72}}},
        HookCase{"Ctrl+keypad star, the same scan code",
                 {{SDL_SCANCODE_LCTRL, Ctrl}, {SDL_SCANCODE_KP_MULTIPLY, Ctrl}},
                 false,
                 0,
                 0,
                 1,
                 {{0, 0x96}}},
        HookCase{"a letter while paused resumes, its text swallowed too",
                 {{SDL_SCANCODE_A, KMOD_NONE}},
                 true,
                 0,
                 1,
                 0,
                 {}},
        HookCase{"Shift while paused passes and resumes nothing",
                 {{SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}},
                 true,
                 0,
                 0,
                 0,
                 {}}),
    [](const auto& row) {
      // The same naming as for the key table: row 0 becomes 0_Ctrl_NumLock_pauses.
      std::string name = std::to_string(row.index) + "_";
      for (const char* c = row.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace
}  // namespace veltra::host

#endif
