/*
 * Turns the screen into a 4-bit palette PNG, one packed row at a time. libpng hands its output to
 * writeToCapture, and a failed write becomes a libpng error that jumps back into encodePng, which
 * then returns false. writeScreenshotPng opens the file, encodes and commits, each step only if
 * the one before succeeded; given a path, it first has to decide the target.
 */
#include "host/capture/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <utility>

#include "host/capture/capture_file.h"
#include "runtime/graphics.h"

namespace veltra::host {

namespace {

// Two pixels per byte (bit depth 4), the left pixel in the high nibble.
constexpr int PackedRowBytes = ScreenWidth / 2;

// Colours 3 and 10 become the byte 0x3A. The masks keep a value above 15 from spilling into its
// neighbour's half.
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

void writeToCapture(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<CaptureFile*>(png_get_io_ptr(png));
  if (!file->write(data, length)) png_error(png, "write");
}
void flushNothing(png_structp) {}

// Encodes the screen into file. libpng reports errors by longjmp, so nothing with a destructor
// may live in this frame.
bool encodePng(const Screen& screen, CaptureFile& file) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Returns 0 when first reached; a later png_error comes back here with 1, and both structs are
  // freed. It must precede the first call that can raise an error, and png and info must not
  // change after it.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, writeToCapture, flushNothing);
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

}  // namespace

bool writeScreenshotPng(const Screen& screen, CaptureTarget target, std::string* error) {
  // Copied before target is moved from, since the message below needs it.
  const std::string path = target.path();
  CaptureFile file;
  file.limitWaits();
  const bool ok = file.open(std::move(target)) && encodePng(screen, file) && file.commit();
  if (!ok) {
    // A file that has not failed here means the encoder gave up, so the partial output is dropped
    // and the message is made from the path.
    if (!file.failed()) file.discard();
    if (error != nullptr)
      *error = file.failed() ? file.error() : "cannot write '" + path + "': the PNG encoder failed";
  }
  return ok;
}

bool writeScreenshotPng(const Screen& screen, const std::string& path, std::string* error) {
  CaptureTarget target;
  std::string refusal;
  if (!target.decide(path, refusal)) {
    if (error != nullptr) *error = refusal;
    return false;
  }
  return writeScreenshotPng(screen, std::move(target), error);
}

}  // namespace veltra::host
