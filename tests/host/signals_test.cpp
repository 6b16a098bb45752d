// The signals of the process: Ctrl+Break and the orderly end from outside, a second end request,
// and the faults that end with their report.
#include "host/posix/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cfenv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/posix/terminal_keys.h"
#include "runtime/runtime.h"
#include "tests/support/fakes.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Signals : public ::testing::Test {
 protected:
  testing::ProgramHarness harness;
  Runtime* rt = harness.rt.get();
  testing::FakeKeys& keys = harness.keys;

  std::string outputPath = ::testing::TempDir() + "veltra_fault_report.txt";

  // In a death test's child: standard output goes to the file, the line check is at `line`.
  void prepareFault(host::SignalHandling& signals, std::uint8_t line) {
    const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    signals.attach(*rt);
    rt->lifetime.currentLine = line;
  }
};

TEST_F(Signals, InterruptIsABreakRequestAndTerminateAnOrderlyEnd) {
  host::SignalHandling signals;
  signals.attach(*rt);
  kill(getpid(), SIGINT);
  // The signal thread sets each flag in turn: wait for each, not for the first alone.
  EXPECT_TRUE(waitUntil([&] { return rt->keyboard.breakRequest.load() != 0; }));
  EXPECT_TRUE(waitUntil([&] { return rt->keyboard.eventPending.load() != 0; }));
  kill(getpid(), SIGTERM);
  EXPECT_TRUE(waitUntil([&] { return rt->lifetime.endRequested.load(); }));
  // The key source is told after the run time: waited for in its turn.
  EXPECT_TRUE(waitUntil([&] { return keys.endRequested.load(); }));
  signals.detach();
}

// A pseudo-terminal whose slave is not the controlling terminal: no hangup signal reaches the
// process when the master closes.
struct PseudoTerminal {
  int master = -1, slave = -1;
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave >= 0) ::close(slave);
    closeMaster();
  }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

bool echoing(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

TEST_F(Signals, ContinueTakesTheTerminalAgainThatAStopGaveBack) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
  termios given{};
  ASSERT_EQ(tcgetattr(pty.slave, &given), 0);
  host::SignalHandling signals;
  signals.attach(*rt);
  {
    host::TerminalKeys terminal(rt->keyboard, pty.slave);
    ASSERT_TRUE(terminal.active());
    // Another program (the shell, while this one was stopped) sets the terminal its own way.
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &given), 0);
    kill(getpid(), SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return !echoing(pty.slave); }));
  }
  EXPECT_TRUE(echoing(pty.slave));
  signals.detach();
}

TEST_F(Signals, TheTerminalGoneIsAnOrderlyEnd) {
  PseudoTerminal pty;
  ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
  host::SignalHandling signals;
  signals.attach(*rt);
  host::TerminalKeys terminal(rt->keyboard, pty.slave);
  ASSERT_TRUE(terminal.active());
  pty.closeMaster();
  EXPECT_TRUE(waitUntil([&] { return rt->lifetime.endRequested.load(); }));
  EXPECT_THROW(terminal.buffer().waitForKey(), ProgramEnd);
  signals.detach();
}

TEST_F(Signals, SecondEndRequestEndsAtOnce) {
  EXPECT_EXIT(
      {
        host::SignalHandling signals;
        signals.attach(*rt);
        kill(getpid(), SIGHUP);
        waitUntil([&] { return rt->lifetime.endRequested.load(); });
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(10s);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

#if defined(__x86_64__)
[[gnu::noinline]] void divideFault() {
  asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\tcltd\n\tidiv %%ecx" ::: "eax", "ecx", "edx");
}
#endif

[[gnu::noinline]] void overflowFault() {
  feenableexcept(FE_OVERFLOW);
  volatile double big = 1e300;
  volatile double product = big * big;
  (void)product;
}

void sentFault() {
  raise(SIGFPE);
}

TEST_F(Signals, FaultsEndWithTheirReportForTheCurrentLine) {
  struct FaultCase {
    const char* what;
    void (*fault)();
    std::uint8_t line;
    std::string_view report;
  };
  const FaultCase cases[] = {
#if defined(__x86_64__)
    {"divide", divideFault, 17,
     "\r\nDivision by zero in line 5 of module VELTRA   at address 1000:0017\r\n"},
#endif
    {"overflow", overflowFault, 12,
     "\r\nOverflow in line 5 of module VELTRA   at address 1000:0012\r\n"},
    {"sent by a process", sentFault, 2,
     "\r\nDivision by zero in No line number in module VELTRA   at address 1000:0002\r\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          host::SignalHandling signals;
          prepareFault(signals, c.line);
          c.fault();
          std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(outputPath), c.report);
  }
}

}  // namespace
}  // namespace veltra
