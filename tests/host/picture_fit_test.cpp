// The picture in a window of any size: the largest whole factor that fits, or scaled down to
// the largest 4:3 size that fits; centred; every window pixel of the picture shows exactly one
// screen pixel, and no screen column or row is cut off at one side.
#include "host/picture/picture_fit.h"

#include <gtest/gtest.h>

namespace veltra::host {
namespace {

TEST(PictureFit, SizesAndPlaces) {
  struct Case {
    int windowWidth, windowHeight;
    PictureFit expected;
  } cases[] = {
      {640, 480, {640, 480, 0, 0}},
      {800, 600, {640, 480, 80, 60}},
      {1279, 959, {640, 480, 319, 239}},
      {1920, 1080, {1280, 960, 320, 60}},
      {3840, 2160, {2560, 1920, 640, 120}},
      {320, 240, {320, 240, 0, 0}},
      {700, 200, {266, 200, 217, 0}},
      {639, 480, {639, 479, 0, 0}},
      {640, 479, {638, 479, 1, 0}},
      {1, 1, {1, 1, 0, 0}},
      {0, 0, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    const PictureFit fit = fitPicture(c.windowWidth, c.windowHeight);
    EXPECT_EQ(fit, c.expected) << c.windowWidth << "x" << c.windowHeight << " gives " << fit.width
                               << "x" << fit.height << " at " << fit.left << "," << fit.top;
  }
}

// Window column c shows screen column c * 640 / width: the columns that show screen column x
// are [columnStart(x), columnStart(x + 1)), covering the picture once, first to last.
TEST(PictureFit, EveryWindowColumnShowsOneScreenColumn) {
  for (const int width : {1, 213, 320, 639, 640, 1280, 1919}) {
    const PictureFit fit{width, 480, 0, 0};
    EXPECT_EQ(fit.columnStart(0), 0);
    EXPECT_EQ(fit.columnStart(ScreenWidth), width);
    for (int x = 0; x < ScreenWidth; ++x)
      for (int c = fit.columnStart(x); c < fit.columnStart(x + 1); ++c)
        ASSERT_EQ(c * ScreenWidth / width, x) << "width " << width << ", column " << c;
  }
}

}  // namespace
}  // namespace veltra::host
