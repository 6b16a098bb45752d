// The screenshot: written whole or not at all, read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/capture/png_writer.h"
#include "runtime/screen.h"

namespace veltra {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed afterwards.
struct ScratchDirectory {
  // Set to the directory that mkdtemp made; the destructor removes it with everything below it, so
  // nothing a test needs may outlive this object.
  fs::path path;
  ScratchDirectory() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer: a local
    // string, not a literal or a const path.
    std::string pattern = (fs::temp_directory_path() / "veltra-png-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path); }
  // The order of directory iteration is unspecified; comparing the result with a list works here
  // because the tests expect a single entry. A leftover temporary file would show up as a second
  // one.
  std::vector<fs::path> entries() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(path)) found.push_back(e.path());
    return found;
  }
};

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  // No PNG colour type is negative, so a value that was never read cannot match
  // PNG_COLOR_TYPE_PALETTE.
  int colourType = -1;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices;  // one palette index per pixel
};

// Decodes the whole file into out; false when it cannot be opened or libpng meets an error, and
// out may then be partly filled.
bool readPng(const fs::path& path, DecodedPng& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here with a nonzero
  // value. The jump target must be set before the first call that reads the file.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  // The palette pointer refers to memory that libpng owns, so the entries are copied before the
  // read structure is destroyed.
  out.palette.assign(palette, palette + entries);
  png_set_packing(png);  // one byte per index, whatever the bit depth
  // Applies the packing request to the row layout, so each row is width bytes long, as the buffer
  // of width * height below assumes.
  png_read_update_info(png, info);
  out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
  for (png_uint_32 y = 0; y < out.height; ++y)
    png_read_row(png, out.indices.data() + static_cast<std::size_t>(y) * out.width, nullptr);
  // Reads on to the end of the image, so a file cut off after its pixel rows fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

TEST(ScreenshotPng, WritesTheScreenInThePaletteColours) {
  ScratchDirectory dir;
  auto screen = std::make_unique<Screen>();
  // Since 7 and 16 share no factor, any sixteen neighbours in a row hold all sixteen colours, and
  // each row is shifted by 3: the pixel at 1,1 is 10, at 2,1 it is 1. Swapped neighbours or rows
  // would therefore show.
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      screen->pixels[y][x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
  const fs::path target = dir.path / "shot.png";
  ASSERT_TRUE(host::writeScreenshotPng(*screen, target.string()));
  EXPECT_EQ(dir.entries(), std::vector<fs::path>{target});

  DecodedPng png;
  ASSERT_TRUE(readPng(target, png));
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 480u);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(png.palette[i].red, eightBitIntensity(defaultPalette[i].red)) << i;
    EXPECT_EQ(png.palette[i].green, eightBitIntensity(defaultPalette[i].green)) << i;
    EXPECT_EQ(png.palette[i].blue, eightBitIntensity(defaultPalette[i].blue)) << i;
  }
  // Fixed numbers for one entry, because the loop above takes its expected values through
  // eightBitIntensity and would not notice a change in that function or in defaultPalette.
  EXPECT_EQ(png.palette[9].red, 0x55);
  EXPECT_EQ(png.palette[9].blue, 0xFF);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      ASSERT_EQ(png.indices[static_cast<std::size_t>(y) * ScreenWidth + x], screen->pixels[y][x])
          << x << "," << y;
}

TEST(ScreenshotPng, ReplacesAnOlderFileWhole) {
  ScratchDirectory dir;
  const fs::path target = dir.path / "shot.png";
  // The old content is not a PNG, so a successful decode below proves that it was replaced.
  std::FILE* old = std::fopen(target.c_str(), "w");
  ASSERT_NE(old, nullptr);
  std::fputs("old", old);
  std::fclose(old);
  auto screen = std::make_unique<Screen>();
  ASSERT_TRUE(host::writeScreenshotPng(*screen, target.string()));
  DecodedPng png;
  ASSERT_TRUE(readPng(target, png));
  EXPECT_EQ(dir.entries().size(), 1u);
}

TEST(ScreenshotPng, FailureLeavesNothingBehind) {
  ScratchDirectory dir;
  auto screen = std::make_unique<Screen>();
  // A directory that does not exist: nothing can be created.
  EXPECT_FALSE(host::writeScreenshotPng(*screen, (dir.path / "missing" / "shot.png").string()));
  // A target that cannot be replaced (a directory): the complete temporary file is removed.
  const fs::path occupied = dir.path / "occupied.png";
  fs::create_directory(occupied);
  EXPECT_FALSE(host::writeScreenshotPng(*screen, occupied.string()));
  // The directory that blocked the target is still there, and alone.
  EXPECT_EQ(dir.entries(), std::vector<fs::path>{occupied});
  EXPECT_TRUE(fs::is_empty(occupied));
}

}  // namespace
}  // namespace veltra
