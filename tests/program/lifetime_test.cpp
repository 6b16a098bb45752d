// Program lifetime: the error reports byte for byte, the break, the pause, the exit prompt, the
// orderly end asked for from outside, and the printer echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <csignal>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/runtime.h"
#include "tests/support/fakes.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// The keyboard of the exit prompt: `buffered` keys were typed before the prompt (the discard
// throws them away), `typedLater` keys arrive while a wait is in progress. onWait runs at the
// start of every wait, as if the user acted then. A wait with nothing left ends the program.
class PromptKeys final : public host::KeySource {
 public:
  std::deque<host::KeyRecord> buffered, typedLater;
  std::function<void()> onWait;
  int discards = 0, waits = 0;
  std::atomic<bool> endRequested{false};

  // Looks at buffered alone, so a poll does not see keys meant to arrive during a wait.
  bool takeKey(host::KeyRecord& key) override {
    if (buffered.empty()) return false;
    key = buffered.front();
    buffered.pop_front();
    return true;
  }
  host::KeyRecord waitForKey() override {
    ++waits;
    if (onWait) onWait();
    host::KeyRecord key;
    // Buffered keys go first. If the discard before the prompt were missed, the wait would take
    // one of them and leave typedLater full, which is how the tests notice.
    if (takeKey(key)) return key;
    if (typedLater.empty()) endProgram();
    key = typedLater.front();
    typedLater.pop_front();
    return key;
  }
  void discardAll() override {
    buffered.clear();
    ++discards;
  }
  void requestEnd() override { endRequested = true; }
};

// Raw key presses as the keyboard sends them, with Ctrl held.
void pressCtrl(Runtime& rt, std::uint8_t scan) {
  keyboardHook(rt.keyboard, RawKey{scan, true});
}
void pressCtrlBreak(Runtime& rt) {
  pressCtrl(rt, 0x46);
}
void pressCtrlNumLock(Runtime& rt) {
  pressCtrl(rt, 0x45);
}
void pressCtrlPrtSc(Runtime& rt) {
  pressCtrl(rt, 0x37);
}
void pressLetterA(Runtime& rt) {
  keyboardHook(rt.keyboard, RawKey{0x1E});
}

constexpr std::string_view ExitPrompt = "\r\nHit any key to return to system\r\n";

// A fresh run time on fakes.
struct Rig {
  testing::FakeConsole console;
  PromptKeys keys;
  testing::FixedTestClock clock;
  testing::FakePrinter printer;
  testing::FakeDisplay display;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();
  std::vector<const char*> environment;
  int exitCode = -1;

  Rig() { rt->host = host::Host{&display, &keys, &console, &clock, &printer}; }

  int run(const ProgramEntry& entry) { return exitCode = runToEnd(*rt, environment, entry); }

  // Standard output redirected to a file: no prompt, nothing drawn.
  void redirectOutput() { console.outputConsole = false; }
  void typeLater(std::uint8_t character) { keys.typedLater.push_back({character, 0}); }
};

// Gives a test one Rig as its own members. Tests that go through a table build a fresh Rig per row
// instead, because an ended run leaves its error code and console output behind.
class Lifetime : public ::testing::Test, public Rig {};

// An error raised at a chosen program line: the entry stands in for the program.
ProgramEntry raiseAtLine(std::uint8_t line, std::uint16_t code) {
  return [=](Runtime& r) {
    lineCheck(r, line);
    raiseError(code);
  };
}

struct ReportCase {
  std::uint8_t line;
  std::uint16_t code;
  std::string_view report;
};

TEST_F(Lifetime, ErrorReportsAreWrittenByteForByte) {
  const ReportCase cases[] = {
      // From program line 4 on the failure lies after line number 5.
      {4, Overflow, "\r\nOverflow in line 5 of module VELTRA   at address 1000:0004\r\n"},
      {17, DivisionByZero,
       "\r\nDivision by zero in line 5 of module VELTRA   at address 1000:0017\r\n"},
      {30, DeviceIoError,
       "\r\nDevice I/O error in line 5 of module VELTRA   at address 1000:0030\r\n"},
      {9, SubscriptOutOfRange,
       "\r\nSubscript out of range in line 5 of module VELTRA   at address 1000:0009\r\n"},
      {27, DeviceTimeout,
       "\r\nDevice timeout in line 5 of module VELTRA   at address 1000:0027\r\n"},
      {27, DeviceFault, "\r\nDevice fault in line 5 of module VELTRA   at address 1000:0027\r\n"},
      {27, OutOfPaper, "\r\nOut of paper in line 5 of module VELTRA   at address 1000:0027\r\n"},
      {27, DeviceUnavailable,
       "\r\nDevice unavailable in line 5 of module VELTRA   at address 1000:0027\r\n"},
      {27, PermissionDenied,
       "\r\nPermission denied in line 5 of module VELTRA   at address 1000:0027\r\n"},
      {27, DiskNotReady,
       "\r\nDisk not ready in line 5 of module VELTRA   at address 1000:0027\r\n"},
      {27, DiskMediaError,
       "\r\nDisk-media error in line 5 of module VELTRA   at address 1000:0027\r\n"},
      // Before the first numbered line: no "line " piece in front of "No line number in ".
      {1, Overflow, "\r\nOverflow in No line number in module VELTRA   at address 1000:0001\r\n"},
      {2, IllegalFunctionCall,
       "\r\nIllegal function call in No line number in module VELTRA   at address 1000:0002\r\n"},
      {3, DivisionByZero,
       "\r\nDivision by zero in No line number in module VELTRA   at address 1000:0003\r\n"},
      // 9400h to 97FFh: no " in " part; from 9800h on: the message only.
      {12, 0x9400, "\r\nNo line number in module VELTRA   at address 1000:0012\r\n"},
      {12, 0x9800, "\r\nRequires DOS 2.10 or later\r\n"},
      {12, 0x9803, "\r\nDOS memory-arena error\r\n"},
      {12, 0x9804, "\r\nFar heap corrupt\r\n"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.report));
    Rig fresh;
    // Redirected output suppresses the exit prompt, so the console holds the report and nothing
    // else.
    fresh.redirectOutput();
    EXPECT_EQ(fresh.run(raiseAtLine(c.line, c.code)), 0);
    EXPECT_EQ(fresh.console.output, c.report);
    EXPECT_EQ(fresh.rt->lifetime.errorCode, c.code);
  }
}

// Runs an end of each kind on the console or redirected and tells whether the prompt came.
struct PromptCase {
  const char* what;
  ProgramEntry entry;
  bool inputRedirected, outputRedirected;
  bool prompted;
};

TEST_F(Lifetime, ExitPromptOnlyAfterAnErrorOrBreakOnTheConsole) {
  const ProgramEntry error = raiseAtLine(9, Overflow);
  const ProgramEntry breakAtLine8 = [](Runtime& r) {
    // The key just leaves a request; the line check that follows takes it and ends the run, so the
    // press must come first.
    pressCtrlBreak(r);
    lineCheck(r, 8);
  };
  const ProgramEntry orderly = [](Runtime& r) {
    lineCheck(r, 29);
    endProgram();
  };
  const PromptCase cases[] = {
      {"error on the console", error, false, false, true},
      {"break on the console", breakAtLine8, false, false, true},
      {"error, input redirected", error, true, false, false},
      {"error, output redirected", error, false, true, false},
      {"break, output redirected", breakAtLine8, false, true, false},
      {"start-up failure", raiseAtLine(1, 0x9800), false, false, false},
      {"orderly end", orderly, false, false, false},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig fresh;
    fresh.console.inputConsole = !c.inputRedirected;
    fresh.console.outputConsole = !c.outputRedirected;
    // Typed in the cases without a prompt too: if one came by mistake, the wait would return and
    // be counted below.
    fresh.typeLater('k');
    EXPECT_EQ(fresh.run(c.entry), 0);
    EXPECT_EQ(fresh.console.output.ends_with(ExitPrompt), c.prompted) << fresh.console.output;
    EXPECT_EQ(fresh.keys.waits, c.prompted ? 1 : 0);
  }
}

TEST_F(Lifetime, PromptDiscardsTheTypeAheadAndWaitsForANewKey) {
  keys.buffered = {{'a', 0x1E}, {'b', 0x30}};
  typeLater('k');
  int discardsAtWait = -1;
  // Notes the discard count at the moment the wait starts; -1 would mean that no wait took place.
  // 'a' and 'b' must be gone by then.
  keys.onWait = [&] { discardsAtWait = keys.discards; };
  run(raiseAtLine(4, Overflow));
  EXPECT_GE(discardsAtWait, 1);
  EXPECT_TRUE(keys.typedLater.empty()) << "the wait took the key typed after the prompt";
  EXPECT_EQ(console.output,
            "\r\nOverflow in line 5 of module VELTRA   at address 1000:0004\r\n"
            "\r\nHit any key to return to system\r\n");
}

TEST_F(Lifetime, BreakWithOutputRedirectedWritesOnlyBreak) {
  redirectOutput();
  keys.buffered = {{'x', 0x2D}};
  bool lineRan = false;
  run([&](Runtime& r) {
    // This check finds no request and returns. The next one finds the break and unwinds, so
    // lineRan stays false.
    lineCheck(r, 20);
    pressCtrlBreak(r);
    lineCheck(r, 21);
    lineRan = true;
  });
  EXPECT_FALSE(lineRan);
  EXPECT_EQ(console.output, "*Break*");
  EXPECT_EQ(rt->lifetime.errorCode, BreakCode);
  EXPECT_TRUE(keys.buffered.empty()) << "the type-ahead is discarded";
  EXPECT_EQ(keys.waits, 0);
}

TEST_F(Lifetime, BreakOnTheConsoleShowsThePromptOnTheScreenAndGivesItBack) {
  typeLater('k');
  int keyWaitsPresented = -1;
  // Copied as the wait starts, because the final count would not tell whether the prompt was
  // presented before the wait or after it.
  keys.onWait = [&] { keyWaitsPresented = display.keyWaits; };
  run([](Runtime& r) {
    lineCheck(r, 2);
    setGraphicsMode(r, GraphicsMode12);
    pressCtrlBreak(r);
    lineCheck(r, 8);
  });
  EXPECT_EQ(console.output, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(keyWaitsPresented, 1) << "the prompt is shown before the wait";
  // From here on the checks cover what the end undoes: the display is closed, the graphics mode
  // left, the hook removed and the numeric state no longer initialised.
  EXPECT_TRUE(display.closed);
  EXPECT_NE(rt->graphics.screenMode, GraphicsMode12);
  EXPECT_FALSE(rt->keyboard.hookInstalled.load());
  EXPECT_FALSE(rt->numeric.initialised);
}

TEST_F(Lifetime, ConsoleTextIsDrawnOnTheGraphicsScreenOnlyWhenOutputIsTheConsole) {
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "redirected" : "console");
    Rig fresh;
    fresh.console.outputConsole = !redirected;
    fresh.typeLater('k');
    bool drawn = false;
    std::uint8_t rowAtWait = 0, columnAtWait = 0;
    // Pixels and cursor are read at the wait, because the end of the run leaves graphics mode
    // before run returns.
    fresh.keys.onWait = [&] {
      const auto& pixels = fresh.rt->graphics.screen.pixels;
      for (int y = 0; y < 16 * 3; ++y)
        for (int x = 0; x < ScreenWidth; ++x) drawn = drawn || pixels[y][x] != 0;
      rowAtWait = fresh.rt->text.cursorRow;
      columnAtWait = fresh.rt->text.cursorColumn;
    };
    fresh.run([](Runtime& r) {
      setGraphicsMode(r, GraphicsMode12);
      lineCheck(r, 9);
      raiseError(Overflow);
    });
    EXPECT_EQ(drawn, !redirected);
    if (!redirected) {
      // CR LF, the report, CR LF, CR LF, the prompt: the cursor stands after the prompt on the
      // fourth row.
      EXPECT_EQ(rowAtWait, 4);
      // ExitPrompt has 35 characters, four of them the CR LF on either side. The 31 visible ones
      // start in column 1, so the cursor stands in column 1 + 35 - 4 = 32; the closing CR LF has
      // not been drawn yet.
      EXPECT_EQ(columnAtWait, 1 + ExitPrompt.size() - 4);
    }
  }
}

// Counterpart of the graphics break above: the program sets no mode and redirected output draws no
// text, so the display must be left alone.
TEST_F(Lifetime, ScreenNeverUsedIsNotGivenBack) {
  redirectOutput();
  run(raiseAtLine(1, IllegalFunctionCall));
  EXPECT_FALSE(display.closed);
}

// Runs the entry on a thread of its own, as the program thread of the window host.
class ProgramThread {
 public:
  ProgramThread(Rig& rig, ProgramEntry entry)
      : thread_([&rig, entry = std::move(entry)] { rig.run(entry); }) {}
  // Destroying a joinable std::thread calls std::terminate. A failed ASSERT_TRUE returns before
  // the test's own join, so the destructor has to do it.
  ~ProgramThread() {
    if (thread_.joinable()) thread_.join();
  }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};

// Reads the CPU clock of the calling thread, so it has to be called on the thread being measured.
// Time spent asleep does not count.
double threadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  using Milliseconds = std::chrono::duration<double, std::milli>;
  return Milliseconds(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)).count();
}

class LifetimePause : public Lifetime {
 protected:
  // Read by the test while the program thread runs, hence atomic. cpuWhilePaused is a plain
  // double, to be read after the join.
  std::atomic<bool> passedLine{false};
  double cpuWhilePaused = 0;

  // The program pauses at line 8 and, once resumed, ends in order.
  ProgramEntry pausedAtLine8() {
    // The pause key goes in before the line check, which then holds the thread. Both clock
    // readings are taken on the program thread, around that one call. If the line check unwinds
    // instead of returning, passedLine is not set.
    return [this](Runtime& r) {
      pressCtrlNumLock(r);
      const double before = threadCpuMilliseconds();
      lineCheck(r, 8);
      cpuWhilePaused = threadCpuMilliseconds() - before;
      passedLine = true;
      endProgram();
    };
  }
  // Tests wait for this before they press the next key: a break pressed before the pause is taken
  // would end the program instead of resuming it.
  bool pauseTaken() { return rt->keyboard.hookPaused.load() != 0; }
};

TEST_F(LifetimePause, PauseHoldsTheLineWithoutCpuUntilAKeyResumes) {
  redirectOutput();
  ProgramThread program(*this, pausedAtLine8());
  ASSERT_TRUE(waitUntil([&] { return pauseTaken(); }));
  // Long enough for the CPU limit below to tell the two apart: a line check that polled without
  // rest would use about 200 ms, well over 50.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(passedLine.load());
  pressLetterA(*rt);  // any key resumes; it is swallowed
  program.join();
  EXPECT_TRUE(passedLine.load());
  EXPECT_LT(cpuWhilePaused, 50.0) << "the paused line check must sleep, not poll";
  EXPECT_EQ(console.output, "");
}

TEST_F(LifetimePause, BreakDuringAPauseOnlyResumes) {
  redirectOutput();
  ProgramThread program(*this, pausedAtLine8());
  ASSERT_TRUE(waitUntil([&] { return pauseTaken(); }));
  pressCtrlBreak(*rt);
  program.join();
  EXPECT_TRUE(passedLine.load());
  EXPECT_EQ(console.output, "");
}

TEST_F(LifetimePause, OrderlyEndAskedForWhilePausedEndsAtOnce) {
  ProgramThread program(*this, pausedAtLine8());
  ASSERT_TRUE(waitUntil([&] { return pauseTaken(); }));
  // True for the first request and false for the second. The request has to wake the paused line
  // check as well, since no key is pressed here.
  EXPECT_TRUE(requestOrderlyEnd(*rt));
  program.join();
  EXPECT_FALSE(passedLine.load());
  EXPECT_EQ(rt->lifetime.errorCode, 0);
  EXPECT_EQ(console.output, "") << "no message, no prompt";
  EXPECT_TRUE(keys.endRequested.load()) << "a key wait would end too";
  EXPECT_FALSE(requestOrderlyEnd(*rt)) << "a second request asks for the end at once";
}

// Both keys wait for the same line check, so no resuming key is needed: the pause gives way to the
// break, and run returns without a second thread.
TEST_F(Lifetime, PauseThenBreakWithinOneLineEndsWithTheBreak) {
  typeLater('k');
  run([](Runtime& r) {
    lineCheck(r, 10);
    pressCtrlNumLock(r);
    pressCtrlBreak(r);
    lineCheck(r, 11);
  });
  EXPECT_EQ(console.output, std::string("*Break*") + std::string(ExitPrompt));
  EXPECT_EQ(rt->keyboard.hookPaused.load(), 0) << "the break clears the hook's pause";
  EXPECT_TRUE(keys.typedLater.empty()) << "the prompt's wait took the key";
}

TEST_F(Lifetime, BreakDuringThePromptsWaitIsSwallowed) {
  typeLater('k');
  // Both keys go in while the prompt waits. Neither may add text or hold up the end, so the output
  // is the report and the prompt, as without them.
  keys.onWait = [&] {
    pressCtrlBreak(*rt);
    pressCtrlNumLock(*rt);
  };
  EXPECT_EQ(run(raiseAtLine(6, Overflow)), 0);
  EXPECT_EQ(console.output,
            std::string("\r\nOverflow in line 5 of module VELTRA   at address 1000:0006\r\n") +
                std::string(ExitPrompt));
}

TEST_F(Lifetime, BreakDuringTheCreditKeyWaitDoesNothing) {
  // With one wait counted and typedLater empty, '?' must have left the buffer before the credit
  // wait took its key, since waitForKey hands out buffered keys first.
  keys.buffered = {{'?', 0x35}};
  typeLater('x');
  keys.onWait = [&] { pressCtrlBreak(*rt); };
  auto program = std::make_unique<ProgramState>();
  EXPECT_EQ(run([&](Runtime& r) { runProgram(r, *program); }), 0);
  EXPECT_EQ(keys.waits, 1);
  EXPECT_TRUE(keys.typedLater.empty()) << "the credit wait took the next key";
  EXPECT_EQ(rt->lifetime.errorCode, 0);
  EXPECT_EQ(console.output.find("*Break*"), std::string::npos);
  EXPECT_TRUE(display.closed);
}

TEST_F(Lifetime, OrderlyEndAskedForIsTakenAtTheNextLineCheck) {
  int linesRun = 0;
  run([&](Runtime& r) {
    lineCheck(r, 8);
    ++linesRun;
    // Leaves the request and returns, so the program runs on to the next line check, which
    // unwinds: the first increment is reached, the second is not.
    requestOrderlyEnd(r);
    lineCheck(r, 9);
    ++linesRun;
  });
  EXPECT_EQ(linesRun, 1);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(keys.waits, 0);
}

TEST_F(Lifetime, PrinterEchoTogglesAtTheLineCheckAndEndsLinesWithCrLf) {
  run([](Runtime& r) {
    lineCheck(r, 29);
    echoToPrinter(r, 'a');  // echo still off
    // The press asks for the echo; the next line check turns it on. 'a' comes before that and 'b'
    // after the second toggle, so neither is printed. Of the text between, the CR goes out as CR
    // LF: three characters in, four printed.
    pressCtrlPrtSc(r);
    lineCheck(r, 30);
    for (const char c : std::string_view("Hi\r")) echoToPrinter(r, static_cast<std::uint8_t>(c));
    pressCtrlPrtSc(r);
    lineCheck(r, 30);
    echoToPrinter(r, 'b');  // off again
    endProgram();
  });
  EXPECT_EQ(printer.printed, "Hi\r\n");
}

TEST_F(Lifetime, PrinterFailureRaisesItsError) {
  redirectOutput();
  printer.failWith = OutOfPaper;
  run([](Runtime& r) {
    pressCtrlPrtSc(r);
    lineCheck(r, 30);
    echoToPrinter(r, 'x');
  });
  EXPECT_EQ(console.output,
            "\r\nOut of paper in line 5 of module VELTRA   at address 1000:0030\r\n");
}

TEST_F(Lifetime, No87EntryIsEchoedFirst) {
  redirectOutput();
  // The first NO87 entry counts, without its leading spaces, so the output begins with the line
  // "fast" and "second" is ignored. The report follows with its own opening CR LF. The run also
  // ends up on the software engine.
  environment = {"PATH=/bin", "NO87=  fast", "NO87=second"};
  run(raiseAtLine(4, Overflow));
  EXPECT_TRUE(console.output.starts_with("fast\r\n\r\nOverflow in line 5")) << console.output;
  EXPECT_EQ(rt->numeric.engine, NumericEngine::Software);
}

}  // namespace
}  // namespace veltra
