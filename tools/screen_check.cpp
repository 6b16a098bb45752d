// screen_check: small picture checks for the end-to-end tests (no scripting language needed).
//
//   screen_check colours FILE.png X Y W H   the colour numbers in the rectangle, ascending
//   screen_check same A.png B.png X Y W H   exit 0 when the rectangles hold the same pixels
//   screen_check frames FILE.gif            the number of frames
//   screen_check shown FILE.xwd             the colour numbers of defaultPalette whose exact
//                                           colour a screen dump (xwd, 24/32-bit) shows
//   screen_check same-dumps A.xwd B.xwd     exit 0 when two screen dumps show the same pixels
//
// Exit status 2 on a file that cannot be read.
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The 8-bit RGB of the 16 colour numbers.
constexpr std::uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "screen_check: %s\n", message.c_str());
  std::exit(2);
}

struct Indexed {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// An indexed-colour PNG, one byte per pixel.
Indexed readPng(const char* path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) fail(std::string("cannot read ") + path);
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) fail(std::string("not indexed: ") + path);
  Indexed out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colourMap(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, colourMap.data()))
    fail(std::string("cannot decode ") + path);
  return out;
}

struct Region {
  int x, y, w, h;
};

Region regionOf(char** argv, const Indexed& picture) {
  const Region r{std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
  if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > picture.width ||
      r.y + r.h > picture.height)
    fail("rectangle outside the picture");
  return r;
}

int colours(char** argv) {
  const Indexed picture = readPng(argv[0]);
  const Region r = regionOf(argv + 1, picture);
  std::set<int> found;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) found.insert(picture.pixels[y * picture.width + x]);
  const char* separator = "";
  for (const int c : found) {
    std::printf("%s%d", separator, c);
    separator = " ";
  }
  std::printf("\n");
  return 0;
}

int same(char** argv) {
  const Indexed a = readPng(argv[0]), b = readPng(argv[1]);
  const Region r = regionOf(argv + 2, a);
  regionOf(argv + 2, b);
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (a.pixels[y * a.width + x] != b.pixels[y * b.width + x]) return 1;
  return 0;
}

int frames(const char* path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) fail(std::string("cannot read ") + path);
  std::printf("%d\n", gif->ImageCount);
  DGifCloseFile(gif, &error);
  return 0;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// An X window dump: a big-endian header of 32-bit fields, the window name, the colour table
// (whose padding xwd leaves unset), then the pixels of a TrueColor ZPixmap.
struct Dump {
  std::vector<std::uint8_t> bytes;
  std::size_t start = 0;  // of the pixels
  std::uint32_t width = 0, height = 0, bytesPerLine = 0, bytesPerPixel = 0, byteOrder = 0;
};

Dump readDump(const char* path) {
  std::ifstream file(path, std::ios::binary);
  Dump d;
  d.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (d.bytes.size() < 100) fail(std::string("cannot read ") + path);
  const auto field = [&](int i) { return bigEndian32(&d.bytes[4 * i]); };
  const std::uint32_t headerSize = field(0), format = field(2), bitsPerPixel = field(11),
                      colourCount = field(19);
  d.width = field(4);
  d.height = field(5);
  d.byteOrder = field(7);
  d.bytesPerLine = field(12);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) fail("not a 24/32-bit dump");
  d.bytesPerPixel = bitsPerPixel / 8;
  d.start = headerSize + std::size_t{colourCount} * 12;
  if (d.start + std::size_t{d.bytesPerLine} * d.height > d.bytes.size()) fail("truncated dump");
  return d;
}

int shown(const char* path) {
  const Dump d = readDump(path);
  std::set<int> found;
  for (std::uint32_t y = 0; y < d.height; ++y) {
    for (std::uint32_t x = 0; x < d.width; ++x) {
      const std::uint8_t* p = &d.bytes[d.start + y * d.bytesPerLine + x * d.bytesPerPixel];
      std::uint32_t value = 0;
      for (std::uint32_t i = 0; i < d.bytesPerPixel; ++i)
        value |= std::uint32_t{p[i]} << (8 * (d.byteOrder == 0 ? i : d.bytesPerPixel - 1 - i));
      for (int c = 0; c < 16; ++c)
        if ((value & 0xFFFFFF) == Palette[c]) found.insert(c);
    }
  }
  const char* separator = "";
  for (const int c : found) {
    std::printf("%s%d", separator, c);
    separator = " ";
  }
  std::printf("\n");
  return 0;
}

int sameDumps(const char* first, const char* second) {
  const Dump a = readDump(first), b = readDump(second);
  if (a.width != b.width || a.height != b.height || a.bytesPerLine != b.bytesPerLine) return 1;
  const std::size_t size = std::size_t{a.bytesPerLine} * a.height;
  return std::memcmp(&a.bytes[a.start], &b.bytes[b.start], size) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "colours" && argc == 7) return colours(argv + 2);
  if (command == "same" && argc == 8) return same(argv + 2);
  if (command == "frames" && argc == 3) return frames(argv[2]);
  if (command == "shown" && argc == 3) return shown(argv[2]);
  if (command == "same-dumps" && argc == 4) return sameDumps(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: screen_check colours FILE.png X Y W H | same A.png B.png X Y W H |\n"
               "       frames FILE.gif | shown FILE.xwd | same-dumps A.xwd B.xwd\n");
  return 2;
}
