// The terminal keyboard: the decoder as a table of byte strings and the keys they give, and the
// raw mode on a pseudo-terminal, with the settings given back.
#include "host/posix/terminal_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace veltra::host {
namespace {

using Records = std::vector<std::pair<int, int>>;

// Feeds text; a held sequence is then ended by the escape timeout.
Records decode(const std::string& text) {
  TerminalDecoder decoder;
  Records records;
  const auto collect = [&](const DecodedKeys& keys) {
    for (std::uint8_t i = 0; i < keys.count; ++i)
      if (keys.keys[i].record)
        records.emplace_back(keys.keys[i].record->character, keys.keys[i].record->scan);
  };
  for (char c : text) collect(decoder.feed(static_cast<std::uint8_t>(c)));
  if (decoder.holding()) collect(decoder.timeout());
  EXPECT_FALSE(decoder.holding());
  return records;
}

constexpr int E0 = 0xE0;

TEST(TerminalDecoder, BytesAndSequencesGiveTheirPcKeys) {
  struct Case {
    std::string bytes;
    Records records;
  } cases[] = {
      {"x", {{'x', 0x2D}}},
      {"X?", {{'X', 0x2D}, {'?', 0x35}}},
      {"\x03", {{3, 0x2E}}},  // Ctrl+C: a key, no signal
      {"\r", {{13, 0x1C}}},
      {"\n", {{10, 0x24}}},
      {"\t", {{9, 0x0F}}},
      {"\x7f", {{8, 0x0E}}},  // what terminals send for Backspace
      {"\x08", {{8, 0x0E}}},
      {std::string(1, '\0'), {{0, 0x03}}},  // Ctrl+Space or Ctrl+2: the extended 03h
      {"\x1c", {{0, 0}}},                   // Ctrl+\ is Ctrl+Break
      {"\x1b", {{27, 0x01}}},               // a lone ESC, after the timeout
      {"\x1b\x1b", {{27, 0x01}, {27, 0x01}}},
      {"\x1b[A", {{E0, 0x48}}},
      {"\x1b[B", {{E0, 0x50}}},
      {"\x1b[C", {{E0, 0x4D}}},
      {"\x1b[D", {{E0, 0x4B}}},
      {"\x1bOA", {{E0, 0x48}}},  // application cursor mode
      {"\x1b[H", {{E0, 0x47}}},
      {"\x1b[F", {{E0, 0x4F}}},
      {"\x1bOH", {{E0, 0x47}}},
      {"\x1b[1~", {{E0, 0x47}}},
      {"\x1b[7~", {{E0, 0x47}}},
      {"\x1b[2~", {{E0, 0x52}}},
      {"\x1b[3~", {{E0, 0x53}}},
      {"\x1b[4~", {{E0, 0x4F}}},
      {"\x1b[5~", {{E0, 0x49}}},
      {"\x1b[6~", {{E0, 0x51}}},
      {"\x1bOP", {{0, 0x3B}}},
      {"\x1bOQ", {{0, 0x3C}}},
      {"\x1bOR", {{0, 0x3D}}},
      {"\x1bOS", {{0, 0x3E}}},
      {"\x1b[11~", {{0, 0x3B}}},
      {"\x1b[[A", {{0, 0x3B}}},  // the Linux console
      {"\x1b[[E", {{0, 0x3F}}},
      {"\x1b[15~", {{0, 0x3F}}},
      {"\x1b[17~", {{0, 0x40}}},
      {"\x1b[18~", {{0, 0x41}}},
      {"\x1b[19~", {{0, 0x42}}},
      {"\x1b[20~", {{0, 0x43}}},
      {"\x1b[21~", {{0, 0x44}}},
      {"\x1b[23~", {{0, 0x85}}},
      {"\x1b[24~", {{0, 0x86}}},
      {"\x1b[1;2P", {{0, 0x54}}},  // Shift+F1
      {"\x1bO2P", {{0, 0x54}}},
      {"\x1b[1;5P", {{0, 0x5E}}},   // Ctrl+F1
      {"\x1b[1;3P", {{0, 0x68}}},   // Alt+F1
      {"\x1b[1;9P", {{0, 0x68}}},   // Meta counts as Alt
      {"\x1b[15;2~", {{0, 0x58}}},  // Shift+F5
      {"\x1b[21;5~", {{0, 0x67}}},  // Ctrl+F10
      {"\x1b[23;2~", {{0, 0x87}}},  // Shift+F11
      {"\x1b[24;5~", {{0, 0x8A}}},  // Ctrl+F12
      {"\x1b[24;3~", {{0, 0x8C}}},  // Alt+F12
      {"\x1b[1;5D", {{E0, 0x73}}},  // Ctrl+Left
      {"\x1b[1;5C", {{E0, 0x74}}},
      {"\x1b[1;5F", {{E0, 0x75}}},
      {"\x1b[6;5~", {{E0, 0x76}}},
      {"\x1b[1;5H", {{E0, 0x77}}},
      {"\x1b[5;5~", {{E0, 0x84}}},
      {"\x1b[1;5A", {{E0, 0x8D}}},  // Ctrl+Up: recorded, and dropped by the keyboard service
      {"\x1b[1;2A", {{E0, 0x48}}},  // Shift+Up is Up
      {"\x1b[1;3A", {{0, 0x98}}},   // Alt+Up
      {"\x1b[Z", {{0, 0x0F}}},      // Shift+Tab
      {"\x1bOM", {{13, E0}}},       // keypad Enter
      {"\x1b[E", {{0, 0x4C}}},      // keypad 5
      {"\x1bx", {{0, 0x2D}}},       // Alt+X
      {"\x1bX", {{0, 0x2D}}},
      {"\x1b"
       "1",
       {{0, 0x78}}},
      {"\x1b"
       "0",
       {{0, 0x81}}},
      {"\x1b-", {{0, 0x82}}},
      {"\x1b=", {{0, 0x83}}},
      {"\x1b\x18", {{0, 0x2D}}},  // Ctrl+Alt+X
      {"\x1b[", {{0, 0x1A}}},     // Alt+[ once the timeout passes
      {"\x1bO", {{0, 0x18}}},     // Alt+Shift+O
      {"\x1b\x1c", {{27, 0x01}, {0, 0}}},
      {"\xc3\xa9", {{0x82, 0}}},  // UTF-8: the code-page 437 character
      {"\xc3\x87", {{0x80, 0}}},
      {"\xc3\xbf", {{0x98, 0}}},
      {"\xc2\xa0", {{0xFF, 0}}},
      {"\xe2\x96\xa0", {{0xFE, 0}}},
      {"\xce\xb1", {{0xE0, 0}}},
      {"\x1b\xc3\xa9", {{27, 0x01}, {0x82, 0}}},
      {"\xe2\x82\xac", {}},          // the euro sign: not in code page 437
      {"\xf0\x9f\x98\x80", {}},      // nor a face
      {"\xc0\x80\xe0\x80\xaf", {}},  // overlong forms
      {"\xed\xa0\x80", {}},          // a surrogate
      {"\xa9\xff\xf8", {}},          // bytes that start nothing
      {"\xc3x", {{'x', 0x2D}}},      // a broken sequence leaves the next byte alone
      {"\xe2\x96", {}},              // cut off by the timeout
      {"\x1b[99~x", {{'x', 0x2D}}},  // unknown sequences are dropped
      {"\x1b[?1;2cx", {{'x', 0x2D}}},
      {"\x1b[1;2;3Ax", {{'x', 0x2D}}},
      {"\x1bO~", {}},
      {"\x1b[1;5", {}},
      {"\x1b[1\x03", {{3, 0x2E}}},  // a control byte breaks a sequence off
      {"\x1b[" + std::string(40, '1') + "~x", {{'x', 0x2D}}},
      {"\x1b[" + std::string(40, '0') + "2~", {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (unsigned char b : c.bytes) shown += std::to_string(b) + " ";
    EXPECT_EQ(decode(c.bytes), c.records) << shown;
  }
}

TEST(TerminalDecoder, EscapeThenTimeoutThenALetterAreTwoKeys) {
  TerminalDecoder decoder;
  EXPECT_EQ(decoder.feed(0x1B).count, 0);
  EXPECT_TRUE(decoder.holding());
  const DecodedKeys escape = decoder.timeout();
  ASSERT_EQ(escape.count, 1);
  EXPECT_EQ(escape.keys[0].record->character, 27);
  const DecodedKeys x = decoder.feed('x');
  ASSERT_EQ(x.count, 1);
  EXPECT_EQ(x.keys[0].record->character, 'x');
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(decoder.timeout().count, 0);
}

TEST(TerminalDecoder, TheBreakByteReachesTheHookAsCtrlBreak) {
  TerminalDecoder decoder;
  const DecodedKeys keys = decoder.feed(TerminalDecoder::BreakByte);
  ASSERT_EQ(keys.count, 1);
  KeyboardState keyboard;
  while (takeKeyboardEvent(keyboard) != KeyboardEvent::None) {
  }
  EXPECT_FALSE(hookPassesKey(keyboard, keys.keys[0].key, true, keys.keys[0].mods));
  EXPECT_EQ(takeKeyboardEvent(keyboard), KeyboardEvent::Break);
}

// A pseudo-terminal pair: the master side plays the user at the terminal.
struct PseudoTerminal {
  int master = -1, slave = -1;
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void type(const std::string& text) const {
    ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
};

termios settingsOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

KeyRecord waitForKey(KeyBuffer& buffer) {
  return buffer.waitForKey();
}

TEST(TerminalKeys, RawModeWhileRunningAndTheSettingsGivenBack) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
  const termios before = settingsOf(pty.slave);
  ASSERT_TRUE(before.c_lflag & ECHO);
  KeyboardState keyboard;
  {
    TerminalKeys terminal(keyboard, pty.slave);
    ASSERT_TRUE(terminal.active());
    const termios raw = settingsOf(pty.slave);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    pty.type(
        "\x03"
        "\r\x1b[A\xc3\xa9");
    const KeyRecord expected[] = {{3, 0x2E}, {13, 0x1C}, {0xE0, 0x48}, {0x82, 0}};
    for (const KeyRecord& e : expected) {
      const KeyRecord got = waitForKey(terminal.buffer());
      EXPECT_EQ(got.character, e.character);
      EXPECT_EQ(got.scan, e.scan);
    }
    // A lone ESC comes through once nothing follows it.
    pty.type("\x1b");
    EXPECT_EQ(waitForKey(terminal.buffer()).character, 27);
    terminal.restore();
    EXPECT_TRUE(settingsOf(pty.slave).c_lflag & ECHO);
  }
  const termios after = settingsOf(pty.slave);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(TerminalKeys, NotATerminalGivesNoKeysAndChangesNothing) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  KeyboardState keyboard;
  {
    TerminalKeys terminal(keyboard, pipeEnds[0]);
    EXPECT_FALSE(terminal.active());
    KeyRecord key;
    EXPECT_FALSE(terminal.buffer().takeKey(key));
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
}  // namespace veltra::host
