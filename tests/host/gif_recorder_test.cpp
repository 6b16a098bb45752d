// The recording: decoded again with giflib, it must hold the palette, loop for ever, and
// replayed frame by frame give back every screen exactly.
#include "host/gif_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/graphics.h"

namespace veltra::host {
namespace {

using Screens = std::vector<std::unique_ptr<Screen>>;

std::string tempDirectory() {
  std::string pattern = ::testing::TempDir() + "gif_recorder_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::size_t filesIn(const std::string& directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using Decoded = std::unique_ptr<GifFileType, GifCloser>;

Decoded decode(const std::string& path) {
  int error = 0;
  Decoded gif(DGifOpenFileName(path.c_str(), &error));
  if (gif && DGifSlurp(gif.get()) != GIF_OK) gif.reset();
  return gif;
}

// The loop count of the NETSCAPE2.0 extension before the first frame; -1 when there is none.
int loopCount(GifFileType* gif) {
  const SavedImage& first = gif->SavedImages[0];
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = first.ExtensionBlocks[i];
    const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
        data.Bytes[0] == 1)
      return data.Bytes[1] | data.Bytes[2] << 8;
  }
  return -1;
}

// Records the screens (the last one through finish) and checks the decoded file against them.
void recordAndCheckWith(const Screens& screens, unsigned workers) {
  const std::string directory = tempDirectory();
  ASSERT_FALSE(directory.empty());
  const std::string path = directory + "/out.gif";
  {
    GifRecorder recorder(path, workers);
    for (std::size_t i = 0; i + 1 < screens.size(); ++i) recorder.addFrame(*screens[i]);
    ASSERT_TRUE(recorder.finish(*screens.back()));
  }
  EXPECT_EQ(filesIn(directory), 1u) << "the temporary file must be gone";

  std::ifstream raw(path, std::ios::binary);
  char signature[6] = {};
  raw.read(signature, 6);
  EXPECT_EQ(std::string(signature, 6), "GIF89a");

  const Decoded gif = decode(path);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->SWidth, ScreenWidth);
  EXPECT_EQ(gif->SHeight, ScreenHeight);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, 16);
  for (int c = 0; c < 16; ++c) {
    const GifColorType& colour = gif->SColorMap->Colors[c];
    EXPECT_EQ(colour.Red, eightBitIntensity(defaultPalette[c].red)) << c;
    EXPECT_EQ(colour.Green, eightBitIntensity(defaultPalette[c].green)) << c;
    EXPECT_EQ(colour.Blue, eightBitIntensity(defaultPalette[c].blue)) << c;
  }
  ASSERT_EQ(gif->ImageCount, static_cast<int>(screens.size()));
  EXPECT_EQ(loopCount(gif.get()), 0);

  auto canvas = std::make_unique<Screen>();
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), f, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 2);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index != control.TransparentColor) canvas->pixels[d.Top + y][d.Left + x] = index;
      }
    }
    ASSERT_EQ(std::memcmp(canvas->pixels, screens[f]->pixels, sizeof canvas->pixels), 0)
        << "frame " << f;
  }
}

// Records the screens (the last one through finish) and checks the decoded file against them,
// compressed on the caller's thread and on workers.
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
  // Pixels change to the colour that stood for "unchanged" so far: another one takes its place.
  for (int y = 100; y < 110; ++y) std::memset(&s->pixels[y][100], 2 + y % 2, 50);
  screens.push_back(copyOf(*s));
  s->pixels[0][0] = 0;
  screens.push_back(copyOf(*s));
  std::memset(s->pixels, 15, sizeof s->pixels);  // every pixel changes to one colour
  screens.push_back(copyOf(*s));
  for (int x = 0; x < 272; ++x) s->pixels[x % 16][x] = 4;  // the last picture: a text row
  screens.push_back(copyOf(*s));
  recordAndCheck(screens);
}

TEST(GifRecorder, ReplaysNoiseInEveryColour) {
  // Every colour changes somewhere, so no colour is free for transparency; the dictionary fills
  // and is cleared many times in each frame.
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
  // Long uniform stretches across row ends, broken by single pixels: the run strings grow far
  // past one row.
  Screens screens;
  auto s = std::make_unique<Screen>();
  for (int frame = 0; frame < 6; ++frame) {
    for (int i = 0; i < 3000; i += 7 + frame) s->pixels[(i * 13) % 480][(i * 101) % 640] ^= 5;
    screens.push_back(copyOf(*s));
  }
  recordAndCheck(screens);
}

TEST(GifRecorder, FailureLeavesNothingBehind) {
  const std::string directory = tempDirectory();
  ASSERT_FALSE(directory.empty());
  auto s = std::make_unique<Screen>();
  {
    GifRecorder missing(directory + "/no/such/dir/out.gif");
    missing.addFrame(*s);
    EXPECT_FALSE(missing.finish(*s));
  }
  {
    GifRecorder abandoned(directory + "/abandoned.gif");
    abandoned.addFrame(*s);
  }
  EXPECT_EQ(filesIn(directory), 0u);
  EXPECT_FALSE(exists(directory + "/abandoned.gif"));
}

}  // namespace
}  // namespace veltra::host
