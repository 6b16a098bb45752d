#include "host/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "runtime/graphics.h"

namespace veltra::host {

namespace {

constexpr int MinimumCodeSize = 4;  // 16 colours
constexpr std::uint16_t ClearCode = 1 << MinimumCodeSize;
constexpr std::uint16_t EndCode = ClearCode + 1;
constexpr std::uint16_t FirstStringCode = ClearCode + 2;
// As giflib's own coder: the dictionary is cleared when code 4095 would be assigned.
constexpr std::uint16_t DictionaryLimit = 4095;
constexpr int MaximumCodeWidth = 12;
constexpr int Colours = 16;
constexpr int FrameDelay = 2;  // hundredths of a second
constexpr int DisposalLeaveInPlace = 1;

int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

constexpr std::uint64_t everyByte(std::uint8_t value) {
  return value * 0x0101010101010101ull;
}

// How many of the first limit bytes at p equal value, up to the first that does not.
std::size_t runLength(const std::uint8_t* p, std::size_t limit, std::uint8_t value) {
  std::size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = everyByte(value);
    for (; k + 8 <= limit; k += 8) {
      const std::uint64_t differ = load8(p + k) ^ pattern;
      if (differ != 0) return k + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
  }
  while (k < limit && p[k] == value) ++k;
  return k;
}

}  // namespace

GifRecorder::GifRecorder(std::string path)
    : path_(std::move(path)),
      shown_(std::make_unique<Screen>()),
      indices_(ScreenWidth * ScreenHeight),
      child_(std::size_t{1} << MaximumCodeWidth << MinimumCodeSize),
      runCode_((std::size_t{1} << MaximumCodeWidth) + 1) {
  touched_.reserve(std::size_t{1} << MaximumCodeWidth);
  failed_ = !open();
}

GifRecorder::~GifRecorder() {
  if (!finished_) discard();
}

bool GifRecorder::open() {
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tempPath_ = path_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    tempPath_.clear();
    return false;
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  int error = 0;
  gif_ = EGifOpen(file_, writeToFile, &error);
  if (gif_ == nullptr) return false;
  EGifSetGifVersion(gif_, true);

  GifColorType colours[Colours];
  for (int i = 0; i < Colours; ++i) {
    colours[i].Red = eightBitIntensity(defaultPalette[i].red);
    colours[i].Green = eightBitIntensity(defaultPalette[i].green);
    colours[i].Blue = eightBitIntensity(defaultPalette[i].blue);
  }
  ColorMapObject* map = GifMakeMapObject(Colours, colours);
  if (map == nullptr) return false;
  const int described = EGifPutScreenDesc(gif_, ScreenWidth, ScreenHeight, 8, 0, map);
  GifFreeMapObject(map);
  if (described != GIF_OK) return false;

  // The NETSCAPE2.0 application extension: loop for ever (count 0).
  static const GifByteType Loop[3] = {1, 0, 0};
  return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif_, sizeof Loop, Loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
}

void GifRecorder::addFrame(const Screen& screen) {
  if (!failed_ && !finished_) writeFrame(screen);
}

bool GifRecorder::finish(const Screen& screen) {
  if (finished_) return !failed_;
  addFrame(screen);
  finished_ = true;
  int error = 0;
  if (gif_ == nullptr || EGifCloseFile(gif_, &error) != GIF_OK) failed_ = true;
  gif_ = nullptr;
  if (file_ == nullptr || std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (!failed_ && std::rename(tempPath_.c_str(), path_.c_str()) != 0) failed_ = true;
  if (failed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
  return !failed_;
}

void GifRecorder::discard() {
  if (gif_ != nullptr) {
    int error = 0;
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void GifRecorder::writeFrame(const Screen& screen) {
  Change change;
  if (frames_ == 0) {
    // Nothing shown yet: the whole picture, every pixel as it is.
    change = {0, 0, ScreenWidth - 1, ScreenHeight - 1, 0xFFFF};
  } else {
    change = findChange(screen);
    // A frame has at least one pixel: an unchanged one, transparent.
    if (change.right < change.left) change = {0, 0, 0, 0, 0};
  }
  const int transparent =
      change.newColours == 0xFFFF ? NoTransparency : std::countr_one(change.newColours);
  const int width = change.right - change.left + 1, height = change.bottom - change.top + 1;
  writeGraphicsControl(transparent);
  if (EGifPutImageDesc(gif_, change.left, change.top, width, height, false, nullptr) != GIF_OK) {
    failed_ = true;
    return;
  }
  takeChangedPixels(screen, change, transparent);
  // Long runs are the unchanged (transparent) pixels, or black in a picture given whole.
  const auto runColour = static_cast<std::uint8_t>(transparent == NoTransparency ? 0 : transparent);
  compress(indices_.data(), static_cast<std::size_t>(width) * height, runColour);
  ++frames_;
}

GifRecorder::Change GifRecorder::findChange(const Screen& screen) const {
  Change change{ScreenWidth, ScreenHeight, -1, -1, 0};
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::uint8_t* now = screen.pixels[y];
    const std::uint8_t* before = shown_->pixels[y];
    for (int x = 0; x < ScreenWidth; x += 8) {
      if (load8(now + x) == load8(before + x)) continue;
      for (int i = x; i < x + 8; ++i) {
        if (now[i] == before[i]) continue;
        change.left = std::min(change.left, i);
        change.right = std::max(change.right, i);
        change.newColours |= static_cast<std::uint16_t>(1u << (now[i] & 0x0F));
      }
      change.top = std::min(change.top, y);
      change.bottom = y;
    }
  }
  return change;
}

void GifRecorder::takeChangedPixels(const Screen& screen, const Change& change, int transparent) {
  const int width = change.right - change.left + 1;
  std::uint8_t* out = indices_.data();
  for (int y = change.top; y <= change.bottom; ++y, out += width) {
    const std::uint8_t* now = screen.pixels[y] + change.left;
    std::uint8_t* before = shown_->pixels[y] + change.left;
    if (transparent == NoTransparency) {
      std::memcpy(out, now, static_cast<std::size_t>(width));
    } else {
      const auto clear = static_cast<std::uint8_t>(transparent);
      int x = 0;
      for (; x + 8 <= width; x += 8) {
        if (load8(now + x) == load8(before + x)) {
          std::memset(out + x, clear, 8);
          continue;
        }
        for (int i = x; i < x + 8; ++i) out[i] = now[i] == before[i] ? clear : now[i];
      }
      for (; x < width; ++x) out[x] = now[x] == before[x] ? clear : now[x];
    }
    std::memcpy(before, now, static_cast<std::size_t>(width));
  }
}

void GifRecorder::writeGraphicsControl(int transparent) {
  const GifByteType control[4] = {
      static_cast<GifByteType>(DisposalLeaveInPlace << 2 | (transparent != NoTransparency)),
      FrameDelay & 0xFF, FrameDelay >> 8,
      static_cast<GifByteType>(transparent == NoTransparency ? 0 : transparent)};
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) != GIF_OK)
    failed_ = true;
}

// Greedy LZW, exactly as any GIF coder: the longest string in the dictionary is replaced by its
// code, and that string plus the next pixel becomes a new entry. Inside a run of the run colour
// the dictionary holds every run string up to longestRun_, so the longest match is found by
// counting the run instead of looking up each pixel.
void GifRecorder::compress(const std::uint8_t* pixels, std::size_t count, std::uint8_t runColour) {
  runColour_ = runColour;
  resetDictionary();
  bits_ = 0;
  bitCount_ = 0;
  block_[0] = 0;
  emitCode(ClearCode);
  std::uint16_t current = pixels[0];
  std::size_t run = pixels[0] == runColour ? 1 : 0;  // current is the run string of this length
  std::size_t i = 1;
  while (i < count) {
    if (run > 0 && pixels[i] == runColour) {
      const std::size_t taken =
          runLength(pixels + i, std::min(longestRun_ - run, count - i), runColour);
      run += taken;
      i += taken;
      current = runCode_[run];
      if (i < count && pixels[i] == runColour) {
        // The run goes on past the longest run string: a new, longer one.
        emitCode(current);
        addString(current, runColour, true);
        current = runColour;
        run = 1;
        ++i;
      }
      continue;
    }
    const std::uint8_t pixel = pixels[i++];
    const std::uint16_t longer = child_[std::size_t{current} << MinimumCodeSize | pixel];
    if (longer != 0) {
      current = longer;
      run = 0;
    } else {
      emitCode(current);
      addString(current, pixel, false);
      current = pixel;
      run = pixel == runColour ? 1 : 0;
    }
  }
  emitCode(current);
  emitCode(EndCode);
  flushBits();
  if (block_[0] > 0) writeBlock();
  if (EGifPutCodeNext(gif_, nullptr) != GIF_OK) failed_ = true;
}

void GifRecorder::resetDictionary() {
  for (const std::uint16_t entry : touched_) child_[entry] = 0;
  touched_.clear();
  nextCode_ = FirstStringCode;
  codeWidth_ = MinimumCodeSize + 1;
  longestRun_ = 1;
  runCode_[1] = runColour_;
}

// A code goes out in the current width. The width grows once the next code to be assigned no
// longer fits it: the decoder, one entry behind, reads the code after next in the new width.
void GifRecorder::emitCode(std::uint16_t code) {
  bits_ |= std::uint32_t{code} << bitCount_;
  bitCount_ += codeWidth_;
  while (bitCount_ >= 8) {
    putByte(static_cast<std::uint8_t>(bits_));
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  if (nextCode_ >= (1u << codeWidth_) && codeWidth_ < MaximumCodeWidth) ++codeWidth_;
}

void GifRecorder::addString(std::uint16_t prefix, std::uint8_t pixel, bool extendsRun) {
  if (nextCode_ >= DictionaryLimit) {
    emitCode(ClearCode);
    resetDictionary();
    return;
  }
  const auto entry = static_cast<std::uint16_t>(prefix << MinimumCodeSize | pixel);
  child_[entry] = nextCode_;
  touched_.push_back(entry);
  if (extendsRun) runCode_[++longestRun_] = nextCode_;
  ++nextCode_;
}

void GifRecorder::putByte(std::uint8_t byte) {
  block_[++block_[0]] = byte;
  if (block_[0] == 255) writeBlock();
}

void GifRecorder::flushBits() {
  if (bitCount_ > 0) putByte(static_cast<std::uint8_t>(bits_));
  bits_ = 0;
  bitCount_ = 0;
}

void GifRecorder::writeBlock() {
  if (EGifPutCodeNext(gif_, block_) != GIF_OK) failed_ = true;
  block_[0] = 0;
}

}  // namespace veltra::host
