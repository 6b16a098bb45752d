#include "host/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "runtime/graphics.h"

namespace veltra::host {

namespace {

// Two pixels per byte (bit depth 4), the left pixel in the high nibble.
constexpr int PackedRowBytes = ScreenWidth / 2;

void packRow(const std::uint8_t* pixels, png_byte* packed) {
  for (int i = 0; i < PackedRowBytes; ++i)
    packed[i] = static_cast<png_byte>(((pixels[2 * i] & 0x0F) << 4) | (pixels[2 * i + 1] & 0x0F));
}

// Error and warning handlers: libpng's defaults print to stderr; an error here only needs to
// make the write fail.
void onPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// Encodes the screen into `file`. libpng reports errors by longjmp, so nothing with a
// destructor may live in this frame.
bool encodePng(const Screen& screen, std::FILE* file) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const DacColour c = defaultPalette[static_cast<std::size_t>(i)];
    palette[i] =
        png_color{eightBitIntensity(c.red), eightBitIntensity(c.green), eightBitIntensity(c.blue)};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  png_byte packed[PackedRowBytes];
  for (int y = 0; y < ScreenHeight; ++y) {
    packRow(screen.pixels[y], packed);
    png_write_row(png, packed);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Creates a new file beside `path` under a name no other file has (O_EXCL), for writing.
int createTemporaryBeside(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool writeScreenshotPng(const Screen& screen, const std::string& path) {
  std::string temporary;
  const int fd = createTemporaryBeside(path, temporary);
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  bool ok = encodePng(screen, file);
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace veltra::host
