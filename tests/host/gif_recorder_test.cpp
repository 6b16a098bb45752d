// The recording: decoded again with giflib, it must loop for ever, show each frame for 2/100 s,
// and played back frame by frame give back every screen exactly; compressed on the caller's
// thread and on workers alike. A recording that cannot be written stops at once.
#include "host/capture/gif_recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/screen.h"
#include "tests/host/capture_test_support.h"

namespace veltra::host {
namespace {

using testing::ScratchFolder;
using Screens = std::vector<std::unique_ptr<Screen>>;

// Records the screens (the last one through finish) and checks the decoded file against them.
void recordAndCheckWith(const Screens& screens, unsigned workers) {
  ScratchFolder folder;
  const std::string path = folder / "out.gif";
  {
    GifRecorder recorder(path, workers);
    for (std::size_t i = 0; i + 1 < screens.size(); ++i)
      ASSERT_TRUE(recorder.addFrame(*screens[i]));
    ASSERT_TRUE(recorder.finish(*screens.back()));
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.gif"});

  std::ifstream raw(path, std::ios::binary);
  char signature[6] = {};
  raw.read(signature, 6);
  EXPECT_EQ(std::string(signature, 6), "GIF89a");

  const testing::PlayedGif gif = testing::playGif(path);
  ASSERT_TRUE(gif.read);
  EXPECT_EQ(gif.width, ScreenWidth);
  EXPECT_EQ(gif.height, ScreenHeight);
  EXPECT_EQ(gif.globalColours, 16);
  EXPECT_TRUE(gif.everyColourOfThePalette);
  EXPECT_EQ(gif.loopCount, 0);
  ASSERT_EQ(gif.screens.size(), screens.size());
  for (std::size_t f = 0; f < screens.size(); ++f) {
    EXPECT_EQ(gif.delays[f], 2);
    EXPECT_EQ(gif.disposals[f], DISPOSE_DO_NOT);
    ASSERT_EQ(std::memcmp(gif.screens[f]->pixels, screens[f]->pixels, sizeof(Screen)), 0)
        << "frame " << f;
  }
}

void recordAndCheck(const Screens& screens) {
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(::testing::Message() << workers << " worker threads");
    recordAndCheckWith(screens, workers);
  }
}

std::unique_ptr<Screen> copyOf(const Screen& screen) {
  return std::make_unique<Screen>(screen);
}

TEST(GifRecorder, ReplaysSparseChangesUnchangedFramesAndCorners) {
  Screens screens;
  auto s = std::make_unique<Screen>();
  screens.push_back(copyOf(*s));  // all black
  screens.push_back(copyOf(*s));  // nothing changed: a frame all the same
  s->pixels[479][639] = 9;        // one pixel, in the far corner
  screens.push_back(copyOf(*s));
  std::mt19937 random(7);
  for (int frame = 0; frame < 40; ++frame) {
    // A few hundred short runs in the animation's colours, spread over the screen, and some
    // runs erased again.
    for (int k = 0; k < 300; ++k) {
      const int y = static_cast<int>(random() % 480), x = static_cast<int>(random() % 620);
      const std::uint8_t colours[] = {0, 1, 4, 9};
      std::memset(&s->pixels[y][x], colours[random() % 4], random() % 20);
    }
    screens.push_back(copyOf(*s));
  }
  // New colours on the way: the frames' colour tables grow, and change order.
  for (int y = 100; y < 110; ++y) std::memset(&s->pixels[y][100], 2 + y % 2, 50);
  screens.push_back(copyOf(*s));
  s->pixels[0][0] = 15;
  screens.push_back(copyOf(*s));
  std::memset(s->pixels, 15, sizeof s->pixels);  // every pixel changes to one colour, not black
  screens.push_back(copyOf(*s));
  for (int x = 0; x < 272; ++x) s->pixels[x % 16][x] = 4;  // the last picture: a text row
  screens.push_back(copyOf(*s));
  recordAndCheck(screens);
}

TEST(GifRecorder, ReplaysNoiseInEveryColour) {
  // Sixteen colours, then two: the code size changes, and the dictionary fills in each frame.
  Screens screens;
  std::mt19937 random(11);
  for (int frame = 0; frame < 4; ++frame) {
    auto s = std::make_unique<Screen>();
    for (auto& row : s->pixels)
      for (auto& pixel : row) pixel = static_cast<std::uint8_t>(random() % (frame == 2 ? 2 : 16));
    screens.push_back(std::move(s));
  }
  recordAndCheck(screens);
}

TEST(GifRecorder, ReplaysTheProgramsOwnLongRuns) {
  // Long stretches of black across row ends, broken by single pixels: the strings that go on
  // in black grow far past one row.
  Screens screens;
  auto s = std::make_unique<Screen>();
  for (int frame = 0; frame < 6; ++frame) {
    for (int i = 0; i < 3000; i += 7 + frame) s->pixels[(i * 13) % 480][(i * 101) % 640] ^= 5;
    screens.push_back(copyOf(*s));
  }
  recordAndCheck(screens);
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frames that take the workers very different times (a screen of noise now and then among small
// changes), so that they finish out of order and the slots are taken again many times over:
// whichever thread writes a frame out, the file is the one that a single thread makes.
TEST(GifRecorder, WorkersWriteTheSameFileAsOneThread) {
  Screens screens;
  auto s = std::make_unique<Screen>();
  std::mt19937 random(13);
  for (int frame = 0; frame < 240; ++frame) {
    if (frame % 9 == 4) {
      for (int y = 0; y < ScreenHeight; y += 2)
        for (int x = 0; x < ScreenWidth; ++x)
          s->pixels[y][x] = static_cast<std::uint8_t>(random() % 16);
    } else {
      for (int k = 0; k < 20; ++k)
        s->pixels[random() % ScreenHeight][random() % ScreenWidth] =
            static_cast<std::uint8_t>(random() % 16);
    }
    screens.push_back(copyOf(*s));
  }
  ScratchFolder folder;
  std::string first;
  for (const unsigned workers : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(::testing::Message() << workers << " worker threads");
    const std::string path = folder / ("out" + std::to_string(workers) + ".gif");
    GifRecorder recorder(path, workers);
    for (std::size_t i = 0; i + 1 < screens.size(); ++i)
      ASSERT_TRUE(recorder.addFrame(*screens[i]));
    ASSERT_TRUE(recorder.finish(*screens.back()));
    const std::string bytes = bytesOf(path);
    if (workers == 0)
      first = bytes;
    else
      EXPECT_TRUE(bytes == first) << "the file differs from the one made on one thread";
  }
  EXPECT_EQ(testing::playGif(folder / "out5.gif").screens.size(), screens.size());
}

TEST(GifRecorder, AnUnfinishedRecordingLeavesNothingBehind) {
  ScratchFolder folder;
  auto s = std::make_unique<Screen>();
  {
    GifRecorder missing(folder / "no/such/dir/out.gif");
    EXPECT_FALSE(missing.addFrame(*s));
    EXPECT_FALSE(missing.finish(*s));
    EXPECT_NE(missing.error().find("no/such/dir/out.gif"), std::string::npos) << missing.error();
  }
  for (const unsigned workers : {0u, 2u}) {
    GifRecorder abandoned(folder / "abandoned.gif", workers);
    for (int i = 0; i < 20; ++i) abandoned.addFrame(*s);
  }
  EXPECT_TRUE(folder.names().empty());
}

// A device that is always full: the recording fails at its first write out, says so, and takes
// no more frames.
TEST(GifRecorder, AFullDeviceStopsTheRecordingAtOnce) {
  for (const unsigned workers : {0u, 2u}) {
    GifRecorder recorder("/dev/full", workers);
    std::mt19937 random(3);
    auto s = std::make_unique<Screen>();
    int taken = 0;
    for (; taken < 200; ++taken) {
      for (auto& row : s->pixels)
        row[random() % ScreenWidth] = static_cast<std::uint8_t>(random() % 16);
      if (!recorder.addFrame(*s)) break;
    }
    EXPECT_LT(taken, 200) << "the failure was never seen";
    EXPECT_FALSE(recorder.addFrame(*s));
    EXPECT_FALSE(recorder.finish(*s));
    EXPECT_EQ(recorder.error(), "cannot write '/dev/full': " + std::string(std::strerror(ENOSPC)));
  }
}

// The file size limit (ulimit -f), in a child process: the write fails instead of the signal
// ending the process, the recording stops, and the old file at the target is untouched.
TEST(GifRecorder, TheFileSizeLimitStopsTheRecordingAndKeepsTheOldFile) {
  ScratchFolder folder;
  const std::string path = folder / "r.gif";
  { std::ofstream(path) << "old"; }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    GifRecorder recorder(path, 0);
    std::mt19937 random(5);
    auto s = std::make_unique<Screen>();
    for (int frame = 0; frame < 100; ++frame) {
      for (auto& row : s->pixels)
        row[random() % ScreenWidth] = static_cast<std::uint8_t>(random() % 16);
      if (!recorder.addFrame(*s)) {
        const bool said =
            recorder.error() == "cannot write '" + path + "': " + std::strerror(EFBIG);
        _exit(said ? 10 : 11);
      }
    }
    _exit(12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"r.gif"});
  std::ifstream old(path);
  std::string content;
  old >> content;
  EXPECT_EQ(content, "old");
}

TEST(GifRecorder, WorkersFollowTheProcessorsThisProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned onOne = GifRecorder::defaultWorkerThreads();
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(onOne, 0u);
  const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&before));
  EXPECT_EQ(GifRecorder::defaultWorkerThreads(), std::min(6u, allowed - 1));
}

}  // namespace
}  // namespace veltra::host
