// The capture file: complete under its name or not there; a replaced file keeps its
// permissions, and one that fails or is dropped leaves the old one as it was.
#include "host/capture/capture_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/capture_target.h"
#include "tests/host/capture_test_support.h"

namespace veltra::host {
namespace {

using testing::ScratchFolder;

std::string contentOf(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CaptureFile, IsNamedOnlyWhenCommitted) {
  ScratchFolder folder;
  const std::string path = folder / "a.gif";
  {
    std::ofstream(path) << "old";
    chmod(path.c_str(), 0640);
    CaptureFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.rewrite(0, "N", 1));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.gif"});  // nothing else meanwhile
    EXPECT_EQ(contentOf(path), "old");
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(contentOf(path), "New");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  {
    CaptureFile dropped;
    ASSERT_TRUE(dropped.open(path));
    dropped.write("dropped", 7);
    CaptureFile fresh;  // never committed: the destructor drops it
    ASSERT_TRUE(fresh.open(folder / "fresh.gif"));
    fresh.write("x", 1);
  }
  EXPECT_EQ(contentOf(path), "New");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"a.gif"});
}

// Where the file system has no unnamed files: a short hidden name, which is the target's name
// once committed, and is gone when dropped, at exit, or by removeCaptureTemporaries().
TEST(CaptureFile, FallsBackToAHiddenNameRemovedOnEveryEnd) {
  ScratchFolder folder;
  const std::string path = folder / "b.png";
  {
    CaptureFile file;
    ASSERT_TRUE(file.open(path, false));
    file.write("png", 3);
    const auto names = folder.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(".veltra-", 0), 0u) << names[0];
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(contentOf(path), "png");
  {
    CaptureFile dropped;
    ASSERT_TRUE(dropped.open(folder / "c.png", false));
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{"b.png"});
  CaptureFile interrupted;
  ASSERT_TRUE(interrupted.open(folder / "d.png", false));
  EXPECT_EQ(folder.names().size(), 2u);
  removeCaptureTemporaries();  // as a handler of a signal that ends the process would
  EXPECT_EQ(folder.names(), std::vector<std::string>{"b.png"});
  // At exit as well, in a child that ends without unwinding.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* leaked = new CaptureFile;
    leaked->open(folder / "e.png", false);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"b.png"});
}

TEST(CaptureTarget, NamesTheSameFileThroughLinksAndFolders) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.path / "sub");
  std::filesystem::create_symlink("sub/x.gif", folder.path / "link.gif");
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {folder / "x.gif", folder / "x.gif", true},
      {folder / "link.gif", folder / "sub/x.gif", true},  // neither exists yet
      {folder / "sub/../sub/x.gif", folder / "link.gif", true},
      {folder / "x.gif", folder / "y.gif", false},
      {folder / "x.gif", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameCaptureTarget(c.a, c.b), c.same) << c.a << " " << c.b;
  std::ofstream(folder / "sub/x.gif") << "now it exists";
  EXPECT_TRUE(sameCaptureTarget(folder / "link.gif", folder / "sub/x.gif"));
  std::string error;
  EXPECT_TRUE(checkCaptureTarget(folder / "link.gif", error)) << error;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.gif", "sub"}));
}

// What is written is what was decided at the start: a symlink planted under the name meanwhile
// (by another user of a shared folder) is replaced, never followed, and a link to the folder
// pointed elsewhere changes nothing.
TEST(CaptureTarget, KeepsWhatWasDecidedAtTheStart) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  fs::create_directory(folder.path / "one");
  fs::create_directory(folder.path / "two");
  fs::create_directory_symlink("one", folder.path / "here");
  std::ofstream(folder / "victim") << "secret";
  std::vector<CaptureTarget> targets(2);
  std::string error;
  ASSERT_TRUE(targets[0].decide(folder / "shot.png", error)) << error;
  ASSERT_TRUE(targets[1].decide(folder / "here/shot.png", error)) << error;
  // Meanwhile.
  fs::create_symlink("victim", folder.path / "shot.png");
  fs::remove(folder.path / "here");
  fs::create_directory_symlink("two", folder.path / "here");
  for (CaptureTarget& target : targets) {
    CaptureFile file;
    ASSERT_TRUE(file.open(std::move(target))) << file.error();
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit()) << file.error();
  }
  EXPECT_EQ(contentOf(folder / "victim"), "secret");
  EXPECT_FALSE(fs::is_symlink(folder.path / "shot.png"));
  EXPECT_EQ(contentOf(folder / "shot.png"), "new");
  EXPECT_EQ(contentOf(folder / "one/shot.png"), "new");
  EXPECT_FALSE(fs::exists(folder.path / "two/shot.png"));
}

// As an editor's save: root's capture over a user's file leaves it the user's, mode and all.
TEST(CaptureFile, AReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ScratchFolder folder;
  const std::string path = folder / "users.png";
  std::ofstream(path) << "old";
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  CaptureFile file;
  ASSERT_TRUE(file.open(path));
  ASSERT_TRUE(file.write("new", 3));
  ASSERT_TRUE(file.commit()) << file.error();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(contentOf(path), "new");
}

// A FIFO is opened only with the first bytes, and once the program ends nothing waits on it
// for ever: neither a reader that never comes nor one that takes nothing.
TEST(CaptureFile, AFifoIsWaitedForOnlyBoundedOnceTheProgramEnds) {
  ScratchFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    CaptureFile file;
    ASSERT_TRUE(file.open(fifo));  // no reader, no wait
    file.limitWaits();
    file.write("x", 1);
    EXPECT_FALSE(file.commit());
    EXPECT_NE(file.error().find("'" + fifo + "': no process opened it for reading"),
              std::string::npos)
        << file.error();
  }
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
  ASSERT_GE(reader, 0);
  CaptureFile file;
  ASSERT_TRUE(file.open(fifo));
  bool committed = true;
  std::thread writer([&] {
    const std::vector<char> more(1 << 20);  // more than a pipe holds
    file.write(more.data(), more.size());
    committed = file.commit();
  });
  file.limitWaits();  // from another thread, while the writer waits (or before it does)
  writer.join();
  close(reader);
  EXPECT_FALSE(committed);
  EXPECT_NE(file.error().find("its reader took nothing"), std::string::npos) << file.error();
}

// Two names are one file when they open one: a pipe through two descriptors, a terminal
// through its own name and /dev/tty. Standard output is the program's own and never a
// capture's; the null device takes anything twice.
TEST(CaptureTarget, RefusesStandardOutputAndTellsFilesByWhatTheyOpen) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int again = dup(pipeEnds[1]);
  const auto name = [](int fd) { return "/dev/fd/" + std::to_string(fd); };
  EXPECT_TRUE(sameCaptureTarget(name(pipeEnds[1]), name(again)));
  EXPECT_FALSE(sameCaptureTarget("/dev/null", "/dev/null"));
  // Standard output a pipe for a moment (nothing is printed meanwhile).
  std::fflush(stdout);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(pipeEnds[1], STDOUT_FILENO);
  std::string stdoutError, otherNameError, nullError;
  const bool stdoutTaken = checkCaptureTarget("/dev/stdout", stdoutError);
  const bool otherNameTaken = checkCaptureTarget(name(again), otherNameError);
  const bool nullTaken = checkCaptureTarget("/dev/null", nullError);
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  EXPECT_FALSE(stdoutTaken);
  EXPECT_NE(stdoutError.find("'/dev/stdout': it is the program's standard output"),
            std::string::npos)
      << stdoutError;
  EXPECT_FALSE(otherNameTaken) << "another descriptor of the same pipe";
  EXPECT_TRUE(nullTaken) << nullError;
  for (int fd : {pipeEnds[0], pipeEnds[1], again}) close(fd);

  // A terminal: run from one (as under script), /dev/tty is the terminal of its own name, and
  // with standard output that terminal, it is standard output.
  const char* own = ttyname(STDIN_FILENO);
  const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || own == nullptr) return;
  close(terminal);
  const std::string ownName = own;
  std::fflush(stdout);
  const int savedTerminal = dup(STDOUT_FILENO);
  const int nothing = open("/dev/zero", O_WRONLY | O_CLOEXEC);
  dup2(nothing, STDOUT_FILENO);
  const bool oneTerminal = sameCaptureTarget("/dev/tty", ownName);
  dup2(savedTerminal, STDOUT_FILENO);
  close(savedTerminal);
  close(nothing);
  EXPECT_TRUE(oneTerminal) << ownName;
  std::string error;
  if (isatty(STDOUT_FILENO) && ownName == ttyname(STDOUT_FILENO)) {
    EXPECT_FALSE(checkCaptureTarget("/dev/tty", error));
  }
}

}  // namespace
}  // namespace veltra::host
