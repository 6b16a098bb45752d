// The keyboard service: classification of buffered keys, the poll and the wait, redirected
// input, the hook's rules and the hand-over of its requests to the line check.
#include "runtime/keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fakes.h"

namespace veltra {
namespace {

using host::KeyRecord;
using testing::FakeConsole;
using testing::FakeDisplay;
using testing::FakeKeys;

// A fresh Runtime wired by raw pointer to three fakes. Members are destroyed in reverse order, so
// rt, declared last, goes before the fakes its host points to; keep it last.
struct KeyboardFixture : ::testing::Test {
  FakeConsole console;
  FakeKeys keys;
  FakeDisplay display;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();

  KeyboardFixture() {
    rt->host.display = &display;
    rt->host.keys = &keys;
    rt->host.console = &console;
  }

  void type(std::initializer_list<KeyRecord> records) {
    for (const KeyRecord& r : records) keys.keys.push_back(r);
  }
  void redirect(std::string input) {
    rt->lifetime.inputRedirected = true;
    console.input = std::move(input);
  }
  // The text is copied inside the same expression, so it does not depend on how long the result of
  // pollKey lives.
  std::string poll() { return std::string(pollKey(*rt).view()); }
};

// How a call ended when it unwound: the end kind and error code.
template <typename F>
ProgramEnd endOf(F&& call) {
  try {
    call();
  } catch (const ProgramEnd& end) {
    return end;
  }
  // ADD_FAILURE records the failure without leaving the function, so a value is still needed
  // below; the test fails even where it expects EndKind::Orderly.
  ADD_FAILURE() << "the call returned";
  return ProgramEnd{EndKind::Orderly, 0xFFFF};
}

// Built value by value rather than from a C string, which would end at the first zero byte:
// bytes({0, 72}) has size 2.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

TEST_F(KeyboardFixture, PollClassifiesBufferedKeys) {
  struct Case {
    KeyRecord record;
    bool enhanced;
    std::string text;
  } cases[] = {
      {{'x', 0x2D}, true, "x"},
      {{3, 0x2E}, true, bytes({3})},     // Ctrl+C is an ordinary character
      {{0x0D, 0xE0}, true, "\r"},        // keypad Enter
      {{0x80, 0}, true, bytes({0x80})},  // Alt+keypad characters, as themselves
      {{0xFD, 0}, true, bytes({0xFD})},
      {{0xFE, 0}, true, bytes({0xFE})},
      {{0xFF, 0}, true, bytes({0xFF})},
      {{0, 0x48}, true, bytes({0, 72})},     // Up
      {{0xE0, 0x48}, true, bytes({0, 72})},  // grey Up: the keypad twin's text
      {{0xE0, 0x48}, false, bytes({0xE0})},  // without the enhanced keyboard: a character
      {{0xF0, 0x2D}, true, bytes({0, 0x2D})},
      {{0xF0, 0x2D}, false, bytes({0xF0})},
      {{0xE0, 0x00}, true, ""},             // a lone E0h on the enhanced keyboard: code 0
      {{0, 0x3B}, true, bytes({0, 59})},    // F1
      {{0, 0x2D}, true, bytes({0, 45})},    // Alt+X
      {{0, 0x0F}, true, bytes({0, 15})},    // Shift+Tab
      {{0, 0x86}, true, bytes({0, 134})},   // F12
      {{0, 0x72}, true, bytes({0, 0x72})},  // Ctrl+PrtSc
  };
  for (const Case& c : cases) {
    // Set anew for each record, since the same bytes read differently: E0h 48h gives the pair 0,
    // 72 with the flag on and the single character E0h with it off.
    rt->keyboard.enhancedKeyboard = c.enhanced;
    type({c.record});
    EXPECT_EQ(poll(), c.text) << int{c.record.character} << "," << int{c.record.scan};
    // The record must be gone even where the text is empty, as for E0h 00h; a leftover would be
    // read in place of the next case.
    EXPECT_TRUE(keys.keys.empty());
  }
}

// The expected set is built first, then each code from 1 to 255 is polled against it. Code 0 is
// left out, because the record {0, 0} is the break marker, tested on its own below.
TEST_F(KeyboardFixture, ExactlyTheTableOfExtendedCodesIsHandedOut) {
  std::set<int> table = {0x03, 0x0F, 0x72, 0x84};
  const auto range = [&](int from, int to) {
    for (int c = from; c <= to; ++c) table.insert(c);
  };
  range(0x10, 0x19), range(0x1E, 0x26), range(0x2C, 0x32), range(0x3B, 0x44);
  for (int c : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53}) table.insert(c);
  range(0x54, 0x5D), range(0x5E, 0x67), range(0x68, 0x71), range(0x73, 0x77), range(0x78, 0x83);
  range(0x85, 0x8C);
  for (int code = 1; code <= 0xFF; ++code) {
    type({{0, static_cast<std::uint8_t>(code)}});
    const std::string expected = table.count(code) ? bytes({0, code}) : "";
    EXPECT_EQ(poll(), expected) << "code " << code;
  }
  // Guards the set itself against a range written too wide: 1Ah to 1Ch, for example, lie between
  // the ranges ending at 19h and starting at 1Eh.
  for (int dropped : {0x01, 0x0E, 0x1A, 0x1B, 0x1C, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35, 0x37,
                      0x4A, 0x4C, 0x4E, 0x8D, 0xFF})
    EXPECT_EQ(table.count(dropped), 0u) << dropped;
}

TEST_F(KeyboardFixture, NoKeyGivesTheEmptyTextAndShowsTheFrame) {
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(display.frames, 2u);
  EXPECT_FALSE(rt->keyboard.haveLookAhead);
}

// Scan 1Ch is not in the table. The poll takes it and returns the empty text without going on to
// '?', which a second poll then gives.
TEST_F(KeyboardFixture, ADroppedKeyCostsOnePoll) {
  type({{0, 0x1C}, {'?', 0x35}});
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(poll(), "?");
}

// Unlike a dropped key, the marker {0, 0} costs no poll: the call that removes it goes on to 'a'.
// Alone in the queue it gives the empty text and is still removed.
TEST_F(KeyboardFixture, TheBreakMarkerIsDiscardedByThePoll) {
  type({{0, 0}, {'a', 0x1E}});
  EXPECT_EQ(poll(), "a");
  type({{0, 0}});
  EXPECT_EQ(poll(), "");
  EXPECT_TRUE(keys.keys.empty());
}

TEST_F(KeyboardFixture, WaitGivesCharactersAndZeroForEverythingElse) {
  // Four records serve the first call of three: Up gives 0, the break marker gives 0, 1Ch gives
  // nothing and FFh gives itself. The key '?' stays queued for the second call.
  type({{0, 0x48}, {0, 0}, {0, 0x1C}, {0xFF, 0}, {'?', 0x35}});
  // The dropped 1Ch is waited past.
  EXPECT_EQ(waitKey(*rt, 3, KeyboardSourceMarker), bytes({0, 0, 0xFF}));
  EXPECT_EQ(waitKey(*rt, 1, KeyboardSourceMarker), "?");
  // One per call of waitKey, not one per key: five records were read in two calls.
  EXPECT_EQ(display.keyWaits, 2);
  EXPECT_EQ(console.output, "");  // no echo
}

// A count of zero returns before either source is touched, so the queued 'a' remains and no
// redirected byte is consumed.
TEST_F(KeyboardFixture, WaitForNoKeysReadsNothing) {
  type({{'a', 0x1E}});
  EXPECT_EQ(waitKey(*rt, 0, KeyboardSourceMarker), "");
  EXPECT_EQ(keys.keys.size(), 1u);
  redirect("x");
  EXPECT_EQ(waitKey(*rt, 0, KeyboardSourceMarker), "");
  EXPECT_EQ(console.inputAt, 0u);
}

TEST_F(KeyboardFixture, WaitRefusesANegativeCountAndSourcesOtherThanTheKeyboard) {
  type({{'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}});
  // Accepted here are 0, -1 (FFFFh) and 255 (00FFh). 256 is refused below although its low byte is
  // 0, so a low byte of zero is not enough.
  EXPECT_EQ(waitKey(*rt, 1, 0), "a");
  EXPECT_EQ(waitKey(*rt, 1, -1), "b");  // low byte FFh
  EXPECT_EQ(waitKey(*rt, 1, 255), "c");
  for (const std::int16_t source : std::array<std::int16_t, 4>{1, 2, 256, 32766}) {
    const ProgramEnd end = endOf([&] { waitKey(*rt, 1, source); });
    EXPECT_EQ(end.kind, EndKind::Error);
    EXPECT_EQ(end.errorCode, IllegalFunctionCall);
  }
  const ProgramEnd end = endOf([&] { waitKey(*rt, -1, KeyboardSourceMarker); });
  EXPECT_EQ(end.kind, EndKind::Error);
  EXPECT_EQ(end.errorCode, IllegalFunctionCall);
  // Three of the four keys went to the accepted calls; the five refused ones took none, so 'd' is
  // left.
  EXPECT_EQ(keys.keys.size(), 1u);
}

TEST_F(KeyboardFixture, RedirectedInputGivesEveryByteAsItselfAndItsEndEndsTheProgram) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  redirect(all);
  type({{'k', 0x25}});  // the keyboard is not read
  // Bytes 0 and E0h come through singly like the rest; on this path they do not start an extended
  // key. ASSERT stops at the first mismatch, since one lost byte would shift those after it.
  for (int b = 0; b < 256; ++b) ASSERT_EQ(poll(), bytes({b}));
  EXPECT_EQ(endOf([&] { poll(); }).kind, EndKind::Orderly);
  EXPECT_EQ(keys.keys.size(), 1u);
}

TEST_F(KeyboardFixture, RedirectedWaitReadsItsBytesFromStandardInput) {
  redirect(bytes({0, 0x48, '?'}));
  // The bytes 0 and 48h count as two characters here. From the keyboard the same pair is one key,
  // Up, and fills one place with a zero.
  EXPECT_EQ(waitKey(*rt, 2, KeyboardSourceMarker), bytes({0, 0x48}));
  EXPECT_EQ(waitKey(*rt, 1, KeyboardSourceMarker), "?");
  EXPECT_EQ(endOf([&] { waitKey(*rt, 1, KeyboardSourceMarker); }).kind, EndKind::Orderly);
}

// --- The hook ----------------------------------------------------------------------------------

enum Held : int { None = 0, Ctrl = 1, Alt = 2, Shift = 4 };
// One raw byte from the keyboard and what the hook must do with it. A release is the press code
// with bit 80h set: Ctrl is 1Dh down and 9Dh up. The modifiers in held are stated for that byte,
// not worked out from earlier strokes, so a sequence has to keep them consistent by hand.
struct Stroke {
  std::uint8_t byte;
  int held;
  HookVerdict verdict;
};
constexpr HookVerdict Pass = HookVerdict::PassOn, Swallow = HookVerdict::Swallow;
using Event = KeyboardEvent;

// Installs the hook as the first line check does and drains what that check finds.
void install(KeyboardState& keyboard) {
  while (takeKeyboardEvent(keyboard) != Event::None) {
  }
}

std::vector<Event> takeAll(KeyboardState& keyboard) {
  std::vector<Event> events;
  for (Event e; (e = takeKeyboardEvent(keyboard)) != Event::None;) events.push_back(e);
  return events;
}

// Delivers the strokes in order; deliverRawKey returns true for a key passed on and false for a
// swallowed one. After a wrong verdict the remaining strokes still go in.
void strike(KeyboardState& keyboard, const std::vector<Stroke>& strokes, const char* name) {
  for (const Stroke& s : strokes) {
    const RawKey key{s.byte, (s.held & Ctrl) != 0, (s.held & Alt) != 0, (s.held & Shift) != 0};
    EXPECT_EQ(deliverRawKey(keyboard, key), s.verdict == Pass)
        << name << ": byte " << std::hex << int{s.byte};
  }
}

TEST(KeyboardHook, RulesAsSequencesOfPressesAndReleases) {
  struct Step {
    // The strokes of one step arrive before the line check takes an event, which matters for the
    // outcome: Ctrl+NumLock and Ctrl+Break in one step give PauseToggle and Break, but in two
    // steps the second gives just another PauseToggle, which resumes.
    std::vector<Stroke> strokes;
    std::vector<Event> events;  // what the line check then takes
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool pausedAfter;
  } cases[] = {
      {"Ctrl+Break",
       {{{{0x1D, None, Pass},
          {0xE0, Ctrl, Pass},
          {0x46, Ctrl, Swallow},
          {0xE0, Ctrl, Pass},
          {0xC6, Ctrl, Pass},
          {0x9D, Ctrl, Pass}},
         {Event::Break}}},
       false},
      {"Ctrl+Scroll Lock is Break too", {{{{0x46, Ctrl, Swallow}}, {Event::Break}}}, false},
      {"Ctrl+NumLock pauses; a letter resumes and is swallowed, its release too",
       {{{{0x45, Ctrl, Swallow}, {0xC5, Ctrl, Pass}}, {Event::PauseToggle}},
        {{{0x2D, None, Swallow}, {0xAD, None, Swallow}}, {Event::PauseToggle}},
        {{{0x2D, None, Pass}, {0xAD, None, Pass}}, {}}},
       false},
      {"Pause key (E1 1D 45 E1 9D C5)",
       {{{{0xE1, None, Pass},
          {0x1D, None, Pass},
          {0x45, Ctrl, Swallow},
          {0xE1, Ctrl, Pass},
          {0x9D, Ctrl, Pass},
          {0xC5, None, Pass}},
         {Event::PauseToggle}}},
       true},
      {"while paused: Shift passed, locks and modifiers swallowed without a request",
       {{{{0x45, Ctrl, Swallow}}, {Event::PauseToggle}},
        {{{0x2A, Shift, Pass},
          {0xAA, None, Pass},
          {0x36, Shift, Pass},
          {0xB6, None, Pass},
          {0x3A, None, Swallow},
          {0x45, None, Swallow},
          {0x46, None, Swallow},
          {0x38, Alt, Swallow},
          {0xB8, None, Swallow},
          {0x1D, Ctrl, Swallow},
          {0x9D, None, Swallow},
          {0xE0, None, Pass},
          {0xE1, None, Pass}},
         {}}},
       true},
      {"Ctrl+Break during a pause only resumes",
       {{{{0x45, Ctrl, Swallow}}, {Event::PauseToggle}},
        {{{0xE0, Ctrl, Pass}, {0x46, Ctrl, Swallow}}, {Event::PauseToggle}}},
       false},
      {"Ctrl+NumLock during a pause is swallowed and asks nothing",
       {{{{0x45, Ctrl, Swallow}}, {Event::PauseToggle}},
        {{{0x45, Ctrl, Swallow}, {0xC5, Ctrl, Swallow}}, {}}},
       true},
      {"Ctrl+PrtSc asks for the echo and is passed on",
       {{{{0xE0, Ctrl, Pass}, {0x37, Ctrl, Pass}, {0xE0, Ctrl, Pass}, {0xB7, Ctrl, Pass}},
         {Event::EchoToggle}},
        {{{0x37, Ctrl, Pass}, {0x37, Ctrl | Alt, Pass}}, {Event::EchoToggle}},
        {{{0x37, None, Pass}, {0x37, Shift, Pass}}, {}}},
       false},
      {"Ctrl+PrtSc while paused: echo asked, then a resume, swallowed",
       {{{{0x45, Ctrl, Swallow}}, {Event::PauseToggle}},
        {{{0x37, Ctrl, Swallow}}, {Event::EchoToggle, Event::PauseToggle}}},
       false},
      {"Ctrl+Alt+NumLock and Ctrl+Alt+Break are swallowed without a request",
       {{{{0x45, Ctrl | Alt, Swallow}, {0xE0, Ctrl | Alt, Pass}, {0x46, Ctrl | Alt, Swallow}}, {}}},
       false},
      {"releases are not presses while running",
       {{{{0xC5, Ctrl, Pass}, {0xC6, Ctrl, Pass}, {0xC5, Ctrl | Alt, Pass}}, {}}},
       false},
      {"NumLock and Scroll Lock without Ctrl pass",
       {{{{0x45, None, Pass}, {0x46, Alt, Pass}, {0x45, Shift, Pass}}, {}}},
       false},
      {"pause then break within one line: the pause, then the break, pause cleared",
       {{{{0x45, Ctrl, Swallow}, {0xE0, Ctrl, Pass}, {0x46, Ctrl, Swallow}},
         {Event::PauseToggle, Event::Break}}},
       false},
      {"echo, pause and break at once come out in that order",
       {{{{0x46, Ctrl, Swallow}, {0x45, Ctrl, Swallow}, {0x37, Ctrl, Pass}},
         {Event::EchoToggle, Event::PauseToggle, Event::Break}}},
       false},
  };
  for (const Case& c : cases) {
    // New state per case, as a pause left on by one case would swallow the first keys of the next.
    KeyboardState keyboard;
    install(keyboard);
    for (const Step& step : c.steps) {
      strike(keyboard, step.strokes, c.name);
      EXPECT_EQ(takeAll(keyboard), step.events) << c.name;
    }
    EXPECT_EQ(keyboard.hookPaused.load() != 0, c.pausedAfter) << c.name;
  }
}

// A swallowed key sets eventPending even without a request, as Ctrl+Alt+NumLock does, and
// Ctrl+PrtSc sets it although it is passed on. A take that finds no request returns None and
// clears it.
TEST(KeyboardHook, EveryRequestAndEverySwallowedKeyMarksTheLineCheck) {
  KeyboardState keyboard;
  install(keyboard);
  EXPECT_EQ(keyboard.eventPending.load(), 0);
  strike(keyboard, {{0x2D, None, Pass}, {0xC5, Ctrl, Pass}}, "passed keys");
  EXPECT_EQ(keyboard.eventPending.load(), 0);
  strike(keyboard, {{0x45, Ctrl | Alt, Swallow}}, "Ctrl+Alt+NumLock");
  EXPECT_EQ(keyboard.eventPending.load(), 1);
  EXPECT_EQ(takeKeyboardEvent(keyboard), Event::None);
  EXPECT_EQ(keyboard.eventPending.load(), 0);
  strike(keyboard, {{0x37, Ctrl, Pass}}, "Ctrl+PrtSc");
  EXPECT_EQ(keyboard.eventPending.load(), 1);
}

TEST(KeyboardHook, NotActiveBeforeTheFirstLineCheck) {
  KeyboardState keyboard;
  EXPECT_FALSE(keyboard.hookInstalled.load());
  strike(keyboard, {{0x46, Ctrl, Pass}, {0x45, Ctrl, Pass}, {0x37, Ctrl, Pass}}, "uninstalled");
  EXPECT_EQ(keyboard.breakRequest.load() | keyboard.pauseRequest.load() |
                keyboard.echoToggleRequest.load(),
            0);
  // The first line check finds eventPending set (its starting value) and installs the hook.
  EXPECT_EQ(keyboard.eventPending.load(), 1);
  EXPECT_EQ(takeKeyboardEvent(keyboard), Event::None);
  EXPECT_TRUE(keyboard.hookInstalled.load());
  strike(keyboard, {{0x46, Ctrl, Swallow}}, "installed");
  EXPECT_EQ(takeAll(keyboard), std::vector<Event>{Event::Break});
}

TEST(KeyboardHook, ASwallowedKeyWakesALineCheckWaitingInAPause) {
  KeyboardState keyboard;
  install(keyboard);
  // wait(0) blocks while the value is 0, which is what install left behind by draining the events.
  // Waking takes a changed value and a notification from the hook.
  auto woken = std::async(std::launch::async, [&] { keyboard.eventPending.wait(0); });
  // Without the head start the value might already be 1 when the wait begins, and it would return
  // at once with no notification involved.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the waiter block first
  strike(keyboard, {{0x46, Ctrl, Swallow}}, "Ctrl+Break");
  const bool wokenUp = woken.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The future of std::async blocks in its destructor until the thread ends, so a waiter left
  // asleep would hang the test instead of failing it.
  if (!wokenUp) keyboard.eventPending.notify_all();  // free the waiter before failing
  EXPECT_TRUE(wokenUp);
}

}  // namespace
}  // namespace veltra
