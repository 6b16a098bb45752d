// output_picture_check SHOT.ppm X Y W H SCREEN.png...: exit 0 when the rectangle X,Y WxH of a
// screenshot of an output (grim -t ppm, 8-bit binary PPM) shows one of the 640x480 screenshots
// as Veltra shows a picture in a surface or window of that size: scaled by the largest whole
// factor that fits, centred, every other pixel black. Prints the number (from 1) of the first
// screenshot that matches. Otherwise it names the one that matches longest (in reading order)
// and where it first differs, and exits 1; 2 when a file cannot be read.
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

constexpr int Width = 640, Height = 480;
constexpr std::uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "output_picture_check: %s\n", message.c_str());
  std::exit(2);
}

std::vector<std::uint8_t> readScreen(const char* path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) fail(std::string("cannot read ") + path);
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || image.width != Width ||
      image.height != Height)
    fail(std::string("not a 640x480 indexed picture: ") + path);
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colourMap(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colourMap.data()))
    fail(std::string("cannot decode ") + path);
  return pixels;
}

struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t at(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
};

Shot readShot(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Shot shot;
  file >> magic >> shot.width >> shot.height >> maxValue;
  file.get();
  if (!file || magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0)
    fail(std::string("not an 8-bit binary PPM: ") + path);
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  file.read(reinterpret_cast<char*>(shot.rgb.data()),
            static_cast<std::streamsize>(shot.rgb.size()));
  if (!file) fail(std::string("cannot read ") + path);
  return shot;
}

// The first pixel that differs; y == h when none does.
struct Difference {
  int x = 0, y = 0;
  std::uint32_t seen = 0, wanted = 0;
  bool later(const Difference& other) const { return y > other.y || (y == other.y && x > other.x); }
};

Difference compare(const Shot& shot, int left, int top, int w, int h,
                   const std::vector<std::uint8_t>& screen) {
  const int factor = std::max(1, std::min(w / Width, h / Height));
  const int offsetX = (w - Width * factor) / 2, offsetY = (h - Height * factor) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = x - offsetX, sy = y - offsetY;
      std::uint32_t wanted = 0;
      if (sx >= 0 && sy >= 0 && sx < Width * factor && sy < Height * factor)
        wanted = Palette[screen[static_cast<std::size_t>(sy / factor) * Width + sx / factor] & 15];
      const std::uint32_t seen = shot.at(left + x, top + y);
      if (seen != wanted) return {x, y, seen, wanted};
    }
  }
  return {0, h, 0, 0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: output_picture_check SHOT.ppm X Y W H SCREEN.png...\n");
    return 2;
  }
  const Shot shot = readShot(argv[1]);
  const int left = std::atoi(argv[2]), top = std::atoi(argv[3]);
  const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  if (left < 0 || top < 0 || w < Width || h < Height || left + w > shot.width ||
      top + h > shot.height)
    fail("the rectangle is not inside the screenshot, or smaller than 640x480");
  Difference nearest;
  int nearestIndex = 6;
  for (int i = 6; i < argc; ++i) {
    const Difference d = compare(shot, left, top, w, h, readScreen(argv[i]));
    if (d.y == h) {
      std::printf("%d\n", i - 5);
      return 0;
    }
    if (i == 6 || d.later(nearest)) {
      nearest = d;
      nearestIndex = i;
    }
  }
  std::printf("no match; %s matches longest, to %d,%d: %06X there, not %06X\n", argv[nearestIndex],
              nearest.x, nearest.y, nearest.seen, nearest.wanted);
  return 1;
}
