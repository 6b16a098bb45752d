// The capture file: complete under its name or not there; a replaced file keeps its
// permissions, and one that fails or is dropped leaves the old one as it was.
#include "host/capture/capture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace veltra::host
