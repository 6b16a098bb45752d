// The printer device: appending, and each host failure mapped to its run-time error without
// ever waiting long.
#include "host/posix/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/errors.h"

namespace veltra::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch directory of its own for each test.
class Printer : public ::testing::Test {
 protected:
  // Named after the process and the test, so test programs running at the same time do not share
  // files.
  fs::path dir;
  // Descriptors that must stay open until the test ends; TearDown closes them.
  std::vector<int> heldOpen;

  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("veltra_printer_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same number would otherwise bring old files
    // into the test.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    for (const int fd : heldOpen) close(fd);
    fs::remove_all(dir);
  }

  // Makes a named pipe in the scratch directory and returns its path. A failure is recorded
  // without ending the test, since a function that returns a value cannot use ASSERT.
  std::string fifo(const char* name) {
    const std::string path = (dir / name).string();
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  // The whole file as bytes; a file that cannot be opened reads as empty text.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Sends a single byte and passes on the printer's result: 0 for success, otherwise a run-time
// error number.
std::uint16_t printOne(DevicePrinter& printer, char c = 'x') {
  const auto byte = static_cast<std::uint8_t>(c);
  return printer.write(&byte, 1);
}

TEST_F(Printer, AppendsToAFileAndCreatesIt) {
  const fs::path existing = dir / "existing.txt", created = dir / "created.txt";
  // The unnamed stream closes at the end of this statement, so the old text is in the file before
  // the printer writes.
  std::ofstream(existing) << "old\n";
  for (const fs::path& path : {existing, created}) {
    DevicePrinter printer(path.string());
    // Two separate writes through one printer: the second must follow the first, not replace it.
    EXPECT_EQ(printOne(printer, 'A'), 0);
    EXPECT_EQ(printOne(printer, 'B'), 0);
  }
  EXPECT_EQ(read(existing), "old\nAB");
  EXPECT_EQ(read(created), "AB");
}

TEST_F(Printer, HostFailuresMapToTheirRunTimeErrors) {
  struct Case {
    const char* what;
    // A function rather than a string, so the FIFO or the locked directory is made only when its
    // case runs.
    std::function<std::string()> path;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"a directory", [&] { return dir.string(); }, DeviceIoError},
      {"a path in a missing directory", [&] { return (dir / "no" / "lp").string(); },
       DeviceUnavailable},
      {"a missing device", [] { return std::string("/dev/veltra-no-such-printer"); },
       DeviceUnavailable},
      {"a FIFO without a reader", [&] { return fifo("lp"); }, DeviceUnavailable},
      {"a full device", [] { return std::string("/dev/full"); }, OutOfPaper},
      {"a file in a directory without write permission",
       [&] {
         const fs::path locked = dir / "locked";
         fs::create_directory(locked);
         // Without write permission on the directory no new file can be created in it.
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
         return (locked / "lp").string();
       },
       PermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() == 0 && c.error == PermissionDenied) continue;  // root may write anywhere
    DevicePrinter printer(c.path());
    // Taken after the printer is constructed, so the limit of one second covers the write alone.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(printOne(printer), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "a failure never waits";
  }
}

// A read-only attribute of the kernel refuses writers, root included.
TEST_F(Printer, ReadOnlyFileIsPermissionDenied) {
  const std::string path = "/sys/kernel/uevent_seqnum";
  if (access(path.c_str(), F_OK) != 0) GTEST_SKIP() << "no " << path;
  DevicePrinter printer(path);
  EXPECT_EQ(printOne(printer), PermissionDenied);
}

TEST_F(Printer, DeviceThatStopsTakingBytesTimesOut) {
  const std::string path = fifo("lp");
  // Opening without blocking returns at once although there is no writer yet. The reader has to
  // exist, or the printer would report DeviceUnavailable, as in the table above.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  heldOpen.push_back(reader);
  // A short limit keeps the test quick, as it has to run out once.
  DevicePrinter printer(path, 50ms);
  // Fill the pipe: the reader never reads, so the printer soon stands still.
  const std::string block(4096, 'x');
  std::uint16_t error = 0;
  // At most 1024 blocks of 4096 bytes, 4 MiB in all, while a Linux pipe holds 64 KiB by default,
  // or 16 such blocks. The bound ends the loop even if no error comes.
  for (int i = 0; i < 1024 && error == 0; ++i)
    error = printer.write(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
  EXPECT_EQ(error, DeviceTimeout);
}

TEST_F(Printer, ReaderGoneIsADeviceError) {
  // Otherwise the write to a pipe without a reader would end the test process by signal instead of
  // returning an error. The setting stays in force for later tests in this process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string path = fifo("lp");
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePrinter printer(path);
  // Succeeds while the reader is open, so the failure below can only come from its closing.
  EXPECT_EQ(printOne(printer), 0);
  close(reader);
  EXPECT_EQ(printOne(printer), DeviceIoError);
}

TEST(PrinterPath, ComesFromTheEnvironmentElseTheParallelPort) {
  // The variable is found behind another entry. In the next two lists an empty value counts as not
  // set, and a longer name that merely begins with VELTRA_PRINTER does not match.
  const char* named[] = {"HOME=/root", "VELTRA_PRINTER=/tmp/out.prn", nullptr};
  const char* empty[] = {"VELTRA_PRINTER=", nullptr};
  const char* none[] = {"VELTRA_PRINTERX=/x", nullptr};
  EXPECT_EQ(printerPathFromEnvironment(named), "/tmp/out.prn");
  EXPECT_EQ(printerPathFromEnvironment(empty), "/dev/lp0");
  EXPECT_EQ(printerPathFromEnvironment(none), "/dev/lp0");
  EXPECT_EQ(printerPathFromEnvironment(nullptr), "/dev/lp0");
}

}  // namespace
}  // namespace veltra::host
