// make_icon: the program's icon, made from its own picture at build time.
//
//   make_icon SCREENSHOT.png OUTDIR NAME
//   make_icon --web SCREENSHOT.png OUTDIR
//
// Crops the 640x480 indexed screenshot to the square around what is drawn, and writes
// OUTDIR/hicolor/SxS/apps/NAME.png for the usual sizes and OUTDIR/hicolor/scalable/apps/NAME.svg
// (the 128-pixel picture as rectangles). Sizes at or above the crop are nearest-neighbour; below
// it each icon pixel is the commonest drawn colour of the screen pixels it covers (black where
// none is drawn), so that lines one pixel wide survive the reduction. With --web it writes the
// web app's icons instead: OUTDIR/icon-192.png and OUTDIR/icon-512.png.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int Sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int SvgSize = 128;
constexpr int WebSizes[] = {192, 512};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "make_icon: %s\n", message.c_str());
  std::exit(1);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture readScreenshot(const char* path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) fail(std::string("cannot read ") + path);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
    fail(std::string("cannot decode ") + path);
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.pixels.resize(static_cast<std::size_t>(p.width * p.height));
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const std::uint32_t colour = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    const auto entry = std::find(std::begin(Palette), std::end(Palette), colour);
    if (entry == std::end(Palette)) fail(std::string("a colour outside the palette in ") + path);
    p.pixels[i] = static_cast<std::uint8_t>(entry - std::begin(Palette));
  }
  return p;
}

// The smallest square (within the picture) that holds every drawn pixel.
Picture cropToDrawing(const Picture& p) {
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) fail("the picture is empty");
  const int side = std::min({std::max(right - left, bottom - top) + 1, p.width, p.height});
  const int x0 = std::clamp((left + right + 1 - side) / 2, 0, p.width - side);
  const int y0 = std::clamp((top + bottom + 1 - side) / 2, 0, p.height - side);
  Picture out;
  out.width = out.height = side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) out.pixels.push_back(p.at(x0 + x, y0 + y));
  return out;
}

Picture scaled(const Picture& p, int size) {
  Picture out;
  out.width = out.height = size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int x0 = x * p.width / size, x1 = std::max(x0 + 1, (x + 1) * p.width / size);
      const int y0 = y * p.height / size, y1 = std::max(y0 + 1, (y + 1) * p.height / size);
      std::array<int, 16> count{};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) ++count[p.at(sx, sy)];
      // The commonest drawn colour; the lower colour number on a tie.
      const auto drawn = std::max_element(count.begin() + 1, count.end());
      out.pixels.push_back(*drawn > 0 ? static_cast<std::uint8_t>(drawn - count.begin()) : 0);
    }
  }
  return out;
}

void writePng(const Picture& p, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::vector<std::uint8_t> rgb;
  for (const std::uint8_t c : p.pixels) {
    rgb.push_back(static_cast<std::uint8_t>(Palette[c] >> 16));
    rgb.push_back(static_cast<std::uint8_t>(Palette[c] >> 8));
    rgb.push_back(static_cast<std::uint8_t>(Palette[c]));
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
    fail("cannot write " + path.string());
}

// Each run of one drawn colour along a row is one rectangle, on a black square.
void writeSvg(const Picture& p, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path);
  char colour[8];
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << p.width << "\" height=\""
      << p.height << "\" viewBox=\"0 0 " << p.width << ' ' << p.height
      << "\" shape-rendering=\"crispEdges\">\n"
      << "<rect width=\"" << p.width << "\" height=\"" << p.height << "\" fill=\"#000000\"/>\n";
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width;) {
      const std::uint8_t c = p.at(x, y);
      int end = x + 1;
      while (end < p.width && p.at(end, y) == c) ++end;
      if (c != 0) {
        std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(Palette[c]));
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << colour << "\"/>\n";
      }
      x = end;
    }
  }
  out << "</svg>\n";
  if (!out.flush()) fail("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--web") == 0) {
    const Picture crop = cropToDrawing(readScreenshot(argv[2]));
    for (const int size : WebSizes)
      writePng(scaled(crop, size),
               std::filesystem::path(argv[3]) / ("icon-" + std::to_string(size) + ".png"));
    return 0;
  }
  if (argc != 4)
    fail("usage: make_icon SCREENSHOT.png OUTDIR NAME | make_icon --web SCREENSHOT.png OUTDIR");
  const Picture crop = cropToDrawing(readScreenshot(argv[1]));
  const std::filesystem::path hicolor = std::filesystem::path(argv[2]) / "hicolor";
  const std::string name = argv[3];
  for (const int size : Sizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    writePng(scaled(crop, size), hicolor / folder / "apps" / (name + ".png"));
  }
  writeSvg(scaled(crop, SvgSize), hicolor / "scalable" / "apps" / (name + ".svg"));
  return 0;
}
