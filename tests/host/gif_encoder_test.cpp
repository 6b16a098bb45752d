// The encoder's choices: the smallest code size that holds a frame's colours, and files no
// larger than the best optimiser makes of the same recording.
#include "host/gif_encoder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/gif_recorder.h"
#include "tests/host/capture_test_support.h"
#include "tests/support/fakes.h"

namespace veltra::host {
namespace {

using testing::ScratchFolder;

TEST(GifEncoder, TakesTheSmallestCodeSizeAndTableThatHoldTheColours) {
  struct Case {
    std::vector<std::uint8_t> colours;
    int codeSize;
  };
  const Case cases[] = {{{0}, 2},
                        {{0, 1, 4, 9}, 2},
                        {{0, 1, 4, 9, 2}, 3},
                        {{15}, 2},
                        {{3, 5, 7, 11, 12, 13, 14, 15}, 3},
                        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 4}};
  GifEncoder encoder;
  EncodedFrame out;
  for (const Case& c : cases) {
    auto screen = std::make_unique<Screen>();
    std::memset(screen->pixels, c.colours[0], sizeof screen->pixels);
    for (std::size_t i = 0; i < c.colours.size(); ++i)
      screen->pixels[100][200 + 3 * i] = c.colours[i];
    auto packed = std::make_unique<PackedScreen>();
    copyPacked(*packed, *screen);
    encoder.encode(*packed, nullptr, out);
    EXPECT_EQ(out.minimumCodeSize, c.codeSize) << c.colours.size() << " colours";
    ASSERT_EQ(out.colours.count, static_cast<int>(c.colours.size()));
    for (int i = 1; i < out.colours.count; ++i)
      EXPECT_LT(out.colours.colourAt[i - 1], out.colours.colourAt[i]);
    for (const std::uint8_t colour : c.colours)
      EXPECT_EQ(out.colours.colourAt[out.colours.indexOf[colour]], colour);
  }
}

// The program's own animation, recorded here and optimised by gifsicle -O3: both files play
// the same pictures for the same time, and ours is no larger.
TEST(GifEncoder, NoLargerThanGifsicleMakesTheSameRecording) {
  if (std::system("gifsicle --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gifsicle";
  ScratchFolder folder;
  const std::string ours = folder / "ours.gif", optimised = folder / "optimised.gif";
  {
    GifRecorder recorder(ours, 2);
    testing::ProgramHarness h;
    Screen last;
    h.runFrames(150, [&](const Screen& screen, std::uint64_t) {
      recorder.addFrame(screen);
      last = screen;
    });
    ASSERT_TRUE(recorder.finish(last));
  }
  const std::string command = "gifsicle -O3 '" + ours + "' -o '" + optimised + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // The pictures as shown, one per hundredth: gifsicle may merge a frame into the one before.
  const auto timeline = [](const testing::PlayedGif& gif) {
    std::vector<const Screen*> shown;
    for (std::size_t f = 0; f < gif.screens.size(); ++f)
      for (int t = 0; t < gif.delays[f]; ++t) shown.push_back(gif.screens[f].get());
    return shown;
  };
  const testing::PlayedGif a = testing::playGif(ours), b = testing::playGif(optimised);
  ASSERT_TRUE(a.read && b.read);
  const auto shownA = timeline(a), shownB = timeline(b);
  ASSERT_EQ(shownA.size(), shownB.size());
  for (std::size_t t = 0; t < shownA.size(); ++t)
    ASSERT_EQ(std::memcmp(shownA[t]->pixels, shownB[t]->pixels, sizeof(Screen)), 0) << t;
  const auto ourSize = std::filesystem::file_size(ours);
  const auto theirSize = std::filesystem::file_size(optimised);
  EXPECT_LE(ourSize, theirSize) << "bytes a frame: " << ourSize / 151.0 << " against "
                                << theirSize / 151.0;
  std::printf("bytes a frame: %.0f against gifsicle -O3's %.0f\n", ourSize / 151.0,
              theirSize / 151.0);
}

}  // namespace
}  // namespace veltra::host
