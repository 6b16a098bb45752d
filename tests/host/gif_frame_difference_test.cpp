// The change between two frames: the smallest rectangle that holds every changed pixel, found
// sixteen pixels at a time, so the cases sit at the edges of those words and of the screen.
#include "host/capture/gif_frame_difference.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace veltra::host {
namespace {

struct Pixel {
  int x, y;
};

struct ChangeCase {
  const char* name;
  std::vector<Pixel> changed;
  Rect expected;  // empty: none
};

class FindChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FindChange, BoundsEveryChangedPixel) {
  const ChangeCase& c = GetParam();
  auto screen = std::make_unique<Screen>();
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      screen->pixels[y][x] = static_cast<std::uint8_t>(x % 7 == 0);
  auto before = std::make_unique<PackedScreen>(), now = std::make_unique<PackedScreen>();
  copyPacked(*before, *screen);
  for (const Pixel& p : c.changed) screen->pixels[p.y][p.x] ^= 0x0C;
  copyPacked(*now, *screen);
  const Rect r = findChange(*now, *before);
  EXPECT_EQ(r.empty(), c.expected.empty());
  if (!c.expected.empty()) {
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
  for (int y = 0; y < ScreenHeight; ++y)  // the packed copy holds every pixel
    for (int x = 0; x < ScreenWidth; ++x) ASSERT_EQ(pixelAt(now->rows[y], x), screen->pixels[y][x]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindChange,
    ::testing::Values(ChangeCase{"None", {}, Rect{}}, ChangeCase{"TopLeft", {{0, 0}}, {0, 0, 0, 0}},
                      ChangeCase{"BottomRight", {{639, 479}}, {639, 479, 639, 479}},
                      ChangeCase{"WordEdges", {{15, 7}, {16, 9}}, {15, 7, 16, 9}},
                      ChangeCase{"OddAndEven", {{301, 200}, {302, 200}}, {301, 200, 302, 200}},
                      ChangeCase{"FarApart", {{600, 3}, {5, 400}, {320, 240}}, {5, 3, 600, 400}}),
    [](const ::testing::TestParamInfo<ChangeCase>& row) { return row.param.name; });

// Every way of the copy that this processor has gives every pixel, whatever its neighbours.
TEST(CopyPacked, EveryWayHoldsEveryPixel) {
  auto screen = std::make_unique<Screen>();
  std::uint32_t state = 12345;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      state = state * 1103515245u + 12345u;
      screen->pixels[y][x] = static_cast<std::uint8_t>(state >> 28);  // 0 to 15
    }
  std::vector<CopyWay> ways = {CopyWay::Baseline};
  if (copyPackedWideAvailable()) ways.push_back(CopyWay::Wide);
  for (const CopyWay way : ways) {
    auto packed = std::make_unique<PackedScreen>();
    copyPackedWith(way, *packed, *screen);
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        ASSERT_EQ(pixelAt(packed->rows[y], x), screen->pixels[y][x])
            << "way " << static_cast<int>(way) << " at " << x << "," << y;
  }
}

// The words of sixteen pixels that are not all black, as the change search reports them for the
// rows it reads: pixels at the edges of the words and of their halves, left and right of a byte.
TEST(ColouredWords, MarkEveryWordWithAPixelThatIsNotBlack) {
  const std::vector<std::vector<int>> rows = {
      {}, {0}, {1}, {15}, {16}, {7, 8}, {24}, {23, 40}, {311, 312}, {624}, {639}, {1, 200, 638}};
  auto before = std::make_unique<Screen>(), now = std::make_unique<Screen>();
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (const int x : rows[y]) now->pixels[y][x] = static_cast<std::uint8_t>(1 + x % 15);
  before->pixels[0][100] = 5;            // the first row changed, to black alone
  now->pixels[ScreenHeight - 1][0] = 3;  // and the rectangle reaches every listed row
  auto packedBefore = std::make_unique<PackedScreen>(),
       packedNow = std::make_unique<PackedScreen>();
  copyPacked(*packedBefore, *before);
  copyPacked(*packedNow, *now);
  ColouredWords coloured{};
  const Rect r = findChange(*packedNow, *packedBefore, &coloured);
  ASSERT_EQ(r.top, 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    std::uint64_t expected = 0;
    for (const int x : rows[y]) expected |= std::uint64_t{1} << (x / 16);
    EXPECT_EQ(coloured.rows[y], expected) << "row " << y;
    EXPECT_EQ(colouredWordsOf(packedNow->rows[y]), expected) << "row " << y;
  }
}

}  // namespace
}  // namespace veltra::host
