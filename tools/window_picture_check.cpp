// window_picture_check WINDOW.xwd SCREEN.png: exit 0 when a dump of a window (xwd -id, 24 or
// 32 bits) shows the 640x480 screenshot as the screensaver mode shows it: scaled by the
// largest whole factor that fits (or, in a window smaller than 640x480, scaled down to the
// largest 4:3 size that fits, window column c showing screen column c * 640 / width rounded
// down), centred, and every other pixel black. On a difference it says where, and exits 1;
// 2 when a file cannot be read.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Indexed by the screenshot's colour numbers. Entries are 0xRRGGBB, the form in which dump pixels
// are compared.
constexpr std::uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "window_picture_check: %s\n", message.c_str());
  std::exit(2);
}

// Returns colour numbers, not colours: the format stays colour-mapped, so libpng gives one byte
// per pixel, 640 to a row with no padding.
std::vector<std::uint8_t> readScreen(const char* path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) fail(std::string("cannot read ") + path);
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || image.width != 640 || image.height != 480)
    fail(std::string("not a 640x480 indexed picture: ") + path);
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // libpng needs this buffer to read a colour-mapped image, but its contents go unused; main takes
  // the colours from Palette.
  std::vector<std::uint8_t> colourMap(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colourMap.data()))
    fail(std::string("cannot decode ") + path);
  return pixels;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_picture_check WINDOW.xwd SCREEN.png\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dump{std::istreambuf_iterator<char>(file),
                                       std::istreambuf_iterator<char>()};
  // 100 bytes hold 25 header fields; the last one read below is field 19, at bytes 76 to 79.
  if (dump.size() < 100) fail(std::string("cannot read ") + argv[1]);
  const auto field = [&](int i) { return bigEndian32(&dump[4 * i]); };
  const std::uint32_t headerSize = field(0), bitsPerPixel = field(11), byteOrder = field(7);
  const int width = static_cast<int>(field(4)), height = static_cast<int>(field(5));
  const std::uint32_t bytesPerLine = field(12), bytesPerPixel = bitsPerPixel / 8;
  // Pixels follow the header and a colour table of 12 bytes an entry: a 107-byte header and 256
  // entries put them at 107 + 3072 = 3179.
  const std::size_t start = headerSize + std::size_t{field(19)} * 12;
  if (field(2) != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) fail("not a 24/32-bit dump");
  if (start + std::size_t{bytesPerLine} * height > dump.size()) fail("truncated dump");
  const std::vector<std::uint8_t> screen = readScreen(argv[2]);

  int pictureWidth, pictureHeight;
  if (width >= 640 && height >= 480) {
    // The tighter direction decides: 1920x1080 gives min(3, 2) = 2, a 1280x960 picture at (320,
    // 60).
    const int factor = std::min(width / 640, height / 480);
    pictureWidth = 640 * factor;
    pictureHeight = 480 * factor;
  } else if (width * 480 <= height * 640) {
    pictureWidth = width;
    // A 320x400 window gets a 320x240 picture. The minimum of 1 keeps one row where the division
    // gives 0, as for a width of 1.
    pictureHeight = std::max(1, width * 480 / 640);
  } else {
    pictureHeight = height;
    pictureWidth = std::max(1, height * 640 / 480);
  }
  // When the spare space is odd, the extra pixel falls to the right or bottom bar.
  const int left = (width - pictureWidth) / 2, top = (height - pictureHeight) / 2;

  long differences = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &dump[start + y * bytesPerLine + x * bytesPerPixel];
      std::uint32_t value = 0;
      // Byte order 0 means the lowest byte comes first: bytes 00 55 AA make 0xAA5500.
      for (std::uint32_t i = 0; i < bytesPerPixel; ++i)
        value |= std::uint32_t{p[i]} << (8 * (byteOrder == 0 ? i : bytesPerPixel - 1 - i));
      // Drops the fourth byte of a 32-bit pixel, which holds no colour.
      value &= 0xFFFFFF;
      // Stays black for pixels in the bars around the picture.
      std::uint32_t expected = 0;
      const int px = x - left, py = y - top;
      // Maps back to the screen, rounding down: in a 1280-pixel picture, columns 2 and 3 both show
      // screen column 1. The mask keeps the index within Palette's 16 entries.
      if (px >= 0 && py >= 0 && px < pictureWidth && py < pictureHeight)
        expected = Palette[screen[(py * 480 / pictureHeight) * 640 + px * 640 / pictureWidth] & 15];
      // The count rises only on a mismatch; the first five are printed, the rest only counted.
      if (value != expected && differences++ < 5)
        std::printf("(%d, %d): %06X, not %06X\n", x, y, value, expected);
    }
  }
  if (differences > 0) {
    std::printf("%ld pixels differ in the %dx%d window (picture %dx%d at %d, %d)\n", differences,
                width, height, pictureWidth, pictureHeight, left, top);
    return 1;
  }
  return 0;
}
