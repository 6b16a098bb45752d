// The encoder's choices: the smallest code size that holds a frame's colours, and files no
// larger than the best optimiser makes of the same recording.
#include "host/capture/gif_encoder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/capture/gif_recorder.h"
#include "tests/host/capture_test_support.h"
#include "tests/support/fakes.h"

namespace veltra::host {
namespace {

using testing::ScratchFolder;

// Plain greedy LZW, one dictionary lookup a pixel, with the same choices as the encoder: codes up
// to 4094; where the dictionary fills, the rest coded both ways (the full dictionary kept to the
// end, or cleared and cleared again whenever it fills) and the shorter taken.
class PlainCoder {
 public:
  // The clear code is the first value above the colours: for 2 root bits the colours are 0 to 3,
  // clear is 4, end is 5 and new strings start at 6.
  explicit PlainCoder(int rootBits) : rootBits_(rootBits), clear_(1 << rootBits) {}

  // Needs at least one pixel, each below the clear code. The first run keeps the full dictionary
  // to the end and notes where it filled; if it did, the stream is cut back to that point and
  // finished a second time with clearing. On equal length the first result is returned.
  std::vector<std::uint8_t> code(const std::vector<std::uint8_t>& pixels) {
    bytes_.clear();
    bits_ = 0;
    count_ = 0;
    reset();
    put(clear_);
    Fill fill;
    run(pixels, 0, pixels[0], false, &fill);
    if (!fill.seen) return bytes_;
    std::vector<std::uint8_t> kept = bytes_;
    // The first run went on past the fill and flushed its last byte, so bytes and pending bits
    // must both return to the noted state.
    bytes_.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(fill.offset));
    bits_ = fill.bits;
    count_ = fill.count;
    width_ = 12;
    // Written before the reset, because the decoder still reads 12 bits a code until it has seen
    // the clear.
    put(clear_);
    reset();
    run(pixels, fill.next, fill.current, true, nullptr);
    return bytes_.size() < kept.size() ? bytes_ : kept;
  }

 private:
  // What is needed to resume just after the code that found the dictionary full: the next pixel,
  // the string begun, the bytes written and the bits not yet in a byte.
  struct Fill {
    bool seen = false;
    std::size_t next = 0, offset = 0;
    int current = 0;
    std::uint32_t bits = 0;
    int count = 0;
  };

  // Forgets the strings but leaves the output and its pending bits alone, since a clear falls in
  // the middle of the bit stream.
  void reset() {
    for (auto& entry : child_) entry.fill(-1);
    next_ = clear_ + 2;
    width_ = rootBits_ + 1;
  }
  // Packs codes from the lowest bit up; at most 7 bits wait from before, so 12 more fit easily.
  // The width grows after the code is written and before run() adds its string, which matches a
  // decoder that is one entry behind. With 2 root bits, the third code after a clear still has 3
  // bits, and next_ being 8 then makes the fourth 4 bits wide.
  void put(int code) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    for (count_ += width_; count_ >= 8; count_ -= 8, bits_ >>= 8)
      bytes_.push_back(static_cast<std::uint8_t>(bits_));
    if (next_ >= (1 << width_) && width_ < 12) ++width_;
  }
  // From pixel `from` on, with the string `current` (the pixel before from) taken already.
  void run(const std::vector<std::uint8_t>& pixels, std::size_t from, int current, bool clearing,
           Fill* fill) {
    // Pixel 0 is already in `current` at the start, so the loop begins at 1; a resumed run begins
    // at the noted pixel.
    for (std::size_t i = from == 0 ? 1 : from; i < pixels.size(); ++i) {
      const int longer = child_[current][pixels[i]];
      if (longer >= 0) {
        current = longer;
        continue;
      }
      // Must come before the new entry is made, as put() decides the width from next_.
      put(current);
      // The last code given out is 4094. After that, a clearing run starts over, while the first
      // run notes the place once and codes on with the strings it has.
      if (next_ < 4095) {
        child_[current][pixels[i]] = static_cast<std::int16_t>(next_++);
      } else if (clearing) {
        put(clear_);
        reset();
      } else if (fill != nullptr && !fill->seen) {
        *fill = {true, i + 1, bytes_.size(), pixels[i], bits_, count_};
      }
      current = pixels[i];
    }
    put(current);
    // The end code follows the last string, and the bits left over are padded with zeros to a
    // whole byte.
    put(clear_ + 1);
    if (count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
  }

  int rootBits_, clear_, next_ = 0, width_ = 0;
  // Indexed by a string's code and the next colour, giving the code of the longer string or -1.
  // Codes below the clear code are the single colours.
  std::array<std::array<std::int16_t, 16>, 4096> child_{};
  std::vector<std::uint8_t> bytes_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// The encoder against the plain coder on the same frame: the same bytes, whatever way it took.
void expectPlainCodes(const Screen& now, const Screen* before) {
  auto packedNow = std::make_unique<PackedScreen>(),
       packedBefore = std::make_unique<PackedScreen>();
  copyPacked(*packedNow, now);
  if (before != nullptr) copyPacked(*packedBefore, *before);
  GifEncoder encoder;
  EncodedFrame out;
  encoder.encode(*packedNow, before != nullptr ? packedBefore.get() : nullptr, out);
  // The rectangle, colour indices and code size are taken from the encoder's own result, so this
  // comparison tests the coding and not those choices.
  std::vector<std::uint8_t> pixels;
  for (int y = out.rect.top; y <= out.rect.bottom; ++y)
    for (int x = out.rect.left; x <= out.rect.right; ++x)
      pixels.push_back(out.colours.indexOf[now.pixels[y][x]]);
  const std::vector<std::uint8_t> plain = PlainCoder(out.minimumCodeSize).code(pixels);
  // Stops on a different size, so that the comparison below cannot read past the shorter one.
  ASSERT_EQ(out.size, plain.size());
  EXPECT_EQ(std::memcmp(out.bytes.get(), plain.data(), plain.size()), 0);
}

TEST(GifEncoder, CodesExactlyAsPlainGreedyLzw) {
  struct Case {
    const char* name;
    void (*draw)(Screen& now, Screen& before, std::mt19937& random);
    bool whole;  // coded without a frame before
  };
  const Case cases[] = {
      {"noise in sixteen colours: the dictionary fills and is cleared again and again",
       [](Screen& now, Screen&, std::mt19937& random) {
         for (auto& row : now.pixels)
           for (auto& pixel : row) pixel = static_cast<std::uint8_t>(random() % 16);
       },
       true},
      {"thin lines on black: long stretches of black across rows",
       [](Screen& now, Screen&, std::mt19937& random) {
         for (int k = 0; k < 6000; ++k)
           now.pixels[random() % ScreenHeight][random() % ScreenWidth] =
               static_cast<std::uint8_t>(1 + random() % 3);
       },
       true},
      {"noise, then black to the end: stretches after the fill and at the frame's end",
       [](Screen& now, Screen&, std::mt19937& random) {
         // Sixty rows of noise leave the rest black but for one pixel, which splits the black into
         // a stretch between rows and one that reaches the frame's end.
         for (int y = 0; y < 60; ++y)
           for (auto& pixel : now.pixels[y]) pixel = static_cast<std::uint8_t>(random() % 4);
         now.pixels[300][5] = 2;
       },
       true},
      {"runs of black of every length up to the rows' end",
       [](Screen& now, Screen&, std::mt19937&) {
         // The step is 1 to 97, so 0 to 96 black pixels lie between the dots. In row 0 the dots
         // start at 0, 1, 9 and 73, with gaps of 0, 7 and 63.
         for (int y = 0; y < ScreenHeight; ++y)
           for (int x = 0; x < ScreenWidth; x += 1 + (x * 7 + y) % 97) now.pixels[y][x] = 9;
       },
       true},
      {"no black: runs of one colour",
       [](Screen& now, Screen&, std::mt19937& random) {
         for (auto& row : now.pixels)
           for (int x = 0; x < ScreenWidth; ++x)
             row[x] = static_cast<std::uint8_t>(x % 50 < 45 ? 15 : 1 + random() % 3);
       },
       true},
      {"a rectangle within the screen, cut through words",
       [](Screen& now, Screen& before, std::mt19937& random) {
         for (int k = 0; k < 4000; ++k)
           before.pixels[random() % ScreenHeight][random() % ScreenWidth] = 4;
         // Copied before the changes, so the two frames can differ only in rows 37 to 236 and
         // columns 13 to 313.
         now = before;
         for (int k = 0; k < 500; ++k)
           now.pixels[37 + random() % 200][13 + random() % 301] =
               static_cast<std::uint8_t>(random() % 3);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded afresh for each case, so a drawing does not depend on the cases before it.
    std::mt19937 random(17);
    auto now = std::make_unique<Screen>(), before = std::make_unique<Screen>();
    c.draw(*now, *before, random);
    expectPlainCodes(*now, c.whole ? nullptr : before.get());
  }
}

TEST(GifEncoder, TakesTheSmallestCodeSizeAndTableThatHoldTheColours) {
  struct Case {
    std::vector<std::uint8_t> colours;
    // The smallest size, but at least 2, whose power of two holds the count: 4 colours need 2, 5
    // need 3, 8 still fit in 3 and 9 need 4.
    int codeSize;
  };
  const Case cases[] = {{{0}, 2},
                        {{0, 1, 4, 9}, 2},
                        {{0, 1, 4, 9, 2}, 3},
                        {{15}, 2},
                        {{3, 5, 7, 11, 12, 13, 14, 15}, 3},
                        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 4}};
  // Shared by the cases on purpose of the check: a smaller colour set after a larger one must not
  // keep anything of it.
  GifEncoder encoder;
  EncodedFrame out;
  for (const Case& c : cases) {
    auto screen = std::make_unique<Screen>();
    // The first colour fills the screen and the others are single dots, so a colour must be found
    // even where it covers one pixel.
    std::memset(screen->pixels, c.colours[0], sizeof screen->pixels);
    for (std::size_t i = 0; i < c.colours.size(); ++i)
      screen->pixels[100][200 + 3 * i] = c.colours[i];
    auto packed = std::make_unique<PackedScreen>();
    copyPacked(*packed, *screen);
    encoder.encode(*packed, nullptr, out);
    EXPECT_EQ(out.minimumCodeSize, c.codeSize) << c.colours.size() << " colours";
    ASSERT_EQ(out.colours.count, static_cast<int>(c.colours.size()));
    // The table is in rising order, whatever the order on the screen: 0, 1, 4, 9, 2 becomes 0, 1,
    // 2, 4, 9.
    for (int i = 1; i < out.colours.count; ++i)
      EXPECT_LT(out.colours.colourAt[i - 1], out.colours.colourAt[i]);
    for (const std::uint8_t colour : c.colours)
      EXPECT_EQ(out.colours.colourAt[out.colours.indexOf[colour]], colour);
  }
}

// What a frame's coding gives, folded into a running FNV-1a hash: the rectangle, the colour
// table, the code size and every byte.
std::uint64_t foldFrame(std::uint64_t hash, const EncodedFrame& frame) {
  const auto fold = [&](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= static_cast<const std::uint8_t*>(data)[i];
      hash *= 0x100000001B3u;
    }
  };
  const int header[] = {frame.rect.left,
                        frame.rect.top,
                        frame.rect.right,
                        frame.rect.bottom,
                        frame.minimumCodeSize,
                        frame.colours.count,
                        static_cast<int>(frame.size)};
  fold(header, sizeof header);
  fold(frame.colours.colourAt, sizeof frame.colours.colourAt);
  fold(frame.bytes.get(), frame.size);
  return hash;
}

// The program's animation coded frame by frame, each against the one before and every ninth
// also whole, by one encoder: the same bytes as the coder whose output these hashes are of (a
// hash for each block of frames, so a difference shows where it starts).
TEST(GifEncoder, CodesTheAnimationAsBefore) {
  constexpr std::uint64_t Frames = 3000, Block = 250;
  const std::uint64_t expected[Frames / Block] = {
      0x1af2468a761aadd7, 0x4f77195947b11322, 0x677c64448a47a3f0, 0x3213baa2f2c29b75,
      0xbd82704a9df602f3, 0x204fae67738dd40b, 0xba1e0d062dafabe9, 0xe4b8e28ac8f19a3a,
      0x5245529e21ad0d92, 0x2fcbd890f9a60d83, 0xbe786f2ac04d32ac, 0x2919dd9f2036a827,
  };
  GifEncoder encoder;
  EncodedFrame out;
  auto now = std::make_unique<PackedScreen>(), before = std::make_unique<PackedScreen>();
  std::vector<std::uint64_t> hashes;
  std::uint64_t hash = 0xCBF29CE484222325u;
  testing::ProgramHarness h;
  h.runFrames(Frames, [&](const Screen& screen, std::uint64_t n) {
    copyPacked(*now, screen);
    encoder.encode(*now, n == 1 ? nullptr : before.get(), out);
    hash = foldFrame(hash, out);
    if (n % 9 == 0) {
      encoder.encode(*now, nullptr, out);
      hash = foldFrame(hash, out);
    }
    std::swap(now, before);
    if (n % Block == 0) {
      hashes.push_back(hash);
      hash = 0xCBF29CE484222325u;
    }
  });
  ASSERT_EQ(hashes.size(), Frames / Block);
  for (std::size_t b = 0; b < hashes.size(); ++b)
    EXPECT_EQ(hashes[b], expected[b]) << "frames " << b * Block + 1 << " to " << (b + 1) * Block
                                      << ": 0x" << std::hex << hashes[b];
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
  const auto perFrame = [](std::uintmax_t bytes) { return static_cast<double>(bytes) / 151.0; };
  EXPECT_LE(ourSize, theirSize) << "bytes a frame: " << perFrame(ourSize) << " against "
                                << perFrame(theirSize);
  std::printf("bytes a frame: %.0f against gifsicle -O3's %.0f\n", perFrame(ourSize),
              perFrame(theirSize));
}

}  // namespace
}  // namespace veltra::host
