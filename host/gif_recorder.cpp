#include "host/gif_recorder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

// The frames are kept packed, two pixels a byte (the left one in the low half), which halves
// what the program thread copies and the workers read.
constexpr int PackedRowBytes = ScreenWidth / 2;
struct PackedScreen {
  std::uint8_t rows[ScreenHeight][PackedRowBytes];
};

std::uint8_t pixelAt(const std::uint8_t* row, int x) {
  return (row[x >> 1] >> ((x & 1) << 2)) & 0x0F;
}

// The eight bytes from byte, as pixel 2 * byte + i in bits 4i to 4i + 3.
std::uint64_t eightBytesAt(const std::uint8_t* row, int byte) {
  std::uint64_t word;
  std::memcpy(&word, row + byte, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
std::uint64_t sixteenAt(const std::uint8_t* row, int x) {
  return eightBytesAt(row, x / 2);
}

constexpr std::uint64_t everyPixel(std::uint8_t colour) {
  return colour * 0x1111111111111111ull;
}

// How many pixels from x, at most limit, have the same colour in a and b (b null: the colour
// colour), up to the first that does not. Fifteen or sixteen pixels are compared at a time.
std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t colour, int x,
                        std::size_t limit) {
  const std::uint64_t pattern = everyPixel(colour);
  std::size_t k = 0;
  while (k < limit) {
    const int at = x + static_cast<int>(k);
    const int byte = at >> 1;
    if (byte + 8 > PackedRowBytes) {  // the end of the row: pixel by pixel
      for (; k < limit; ++k) {
        const int p = x + static_cast<int>(k);
        if (pixelAt(a, p) != (b ? pixelAt(b, p) : colour)) return k;
      }
      return k;
    }
    const int odd = at & 1;
    const std::uint64_t differ =
        (eightBytesAt(a, byte) ^ (b ? eightBytesAt(b, byte) : pattern)) >> (4 * odd);
    if (differ != 0)
      return std::min(limit, k + static_cast<std::size_t>(std::countr_zero(differ)) / 4);
    k += static_cast<std::size_t>(16 - odd);
  }
  return limit;
}

// Packs the screen's colour numbers two to a byte. The copy is also written past this thread's
// caches: stores into lines that the workers have just read would each first fetch the line
// back, and the copy would push the program's own screen out of the cache.
void copyPacked(PackedScreen& to, const Screen& from) {
#if defined(__SSE2__)
  static_assert(sizeof from.pixels % 32 == 0);
  const auto* source = reinterpret_cast<const __m128i*>(from.pixels);
  auto* target = reinterpret_cast<__m128i*>(to.rows);
  const __m128i left = _mm_set1_epi16(0x000F), right = _mm_set1_epi16(0x0F00);
  // Each 16-bit lane holds two pixels, left in the low byte: left | right << 4 in one byte.
  const auto pairs = [&](__m128i v) {
    return _mm_or_si128(_mm_and_si128(v, left), _mm_srli_epi16(_mm_and_si128(v, right), 4));
  };
  for (std::size_t i = 0; i < sizeof from.pixels / sizeof(__m128i); i += 2) {
    const __m128i low = pairs(_mm_loadu_si128(source + i));
    const __m128i high = pairs(_mm_loadu_si128(source + i + 1));
    _mm_stream_si128(target + i / 2, _mm_packus_epi16(low, high));
  }
  _mm_sfence();  // the copy is complete before a worker is told of it
#else
  for (int y = 0; y < ScreenHeight; ++y)
    for (int i = 0; i < PackedRowBytes; ++i)
      to.rows[y][i] = static_cast<std::uint8_t>((from.pixels[y][2 * i] & 0x0F) |
                                                (from.pixels[y][2 * i + 1] & 0x0F) << 4);
#endif
}

// The rectangle that holds every pixel changed since the picture before; inclusive bounds.
struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};
constexpr int NoTransparency = -1;
// The colour tried first for the unchanged pixels: one the program never draws in.
constexpr int PreferredTransparent = 2;

// At most one code per pixel, the clears between them and the end, of 12 bits each.
constexpr std::size_t MaximumImageBytes =
    (ScreenWidth * ScreenHeight + ScreenWidth * ScreenHeight / 4000 + 4) * MaximumCodeWidth / 8;

struct EncodedFrame {
  Rect rect;
  int transparent = NoTransparency;
  std::unique_ptr<std::uint8_t[]> bytes =
      std::make_unique_for_overwrite<std::uint8_t[]>(MaximumImageBytes);
  std::size_t size = 0;
};

// The pixels of a frame against the picture before: an unchanged pixel is a run pixel, and
// shows through the transparent colour.
struct ChangedPixels {
  const PackedScreen& now;
  const PackedScreen& before;
  std::uint8_t runColour;  // the transparent colour

  bool inRun(int y, int x) const {
    return ((now.rows[y][x >> 1] ^ before.rows[y][x >> 1]) >> ((x & 1) << 2) & 0x0F) == 0;
  }
  std::uint8_t value(int y, int x) const { return pixelAt(now.rows[y], x); }
  std::size_t runLength(int y, int x, std::size_t limit) const {
    return matchLength(now.rows[y], before.rows[y], 0, x, limit);
  }
};

// A picture given whole: runs are runs of one colour (black, the screen's ground).
struct WholePixels {
  const PackedScreen& now;
  std::uint8_t runColour;

  bool inRun(int y, int x) const { return pixelAt(now.rows[y], x) == runColour; }
  std::uint8_t value(int y, int x) const { return pixelAt(now.rows[y], x); }
  std::size_t runLength(int y, int x, std::size_t limit) const {
    return matchLength(now.rows[y], nullptr, runColour, x, limit);
  }
};

int firstDifference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = 0; x < ScreenWidth; x += 16) {
    const std::uint64_t differ = sixteenAt(a, x) ^ sixteenAt(b, x);
    if (differ != 0) return x + std::countr_zero(differ) / 4;
  }
  return ScreenWidth;
}

int lastDifference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = ScreenWidth - 16; x >= 0; x -= 16) {
    const std::uint64_t differ = sixteenAt(a, x) ^ sixteenAt(b, x);
    if (differ != 0) return x + (63 - std::countl_zero(differ)) / 4;
  }
  return -1;
}

bool rowsEqual(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, PackedRowBytes) == 0;
}

// Rows that did not change are found by whole-row compares; in the others only the stretches
// up to the first and from the last difference are looked at.
Rect findChange(const PackedScreen& now, const PackedScreen& before) {
  Rect rect;
  int top = 0, bottom = ScreenHeight - 1;
  while (top < ScreenHeight && rowsEqual(now.rows[top], before.rows[top])) ++top;
  if (top == ScreenHeight) return rect;
  while (rowsEqual(now.rows[bottom], before.rows[bottom])) --bottom;
  rect = {ScreenWidth, top, -1, bottom};
  for (int y = top; y <= bottom; ++y) {
    const int first = firstDifference(now.rows[y], before.rows[y]);
    if (first == ScreenWidth) continue;
    rect.left = std::min(rect.left, first);
    rect.right = std::max(rect.right, lastDifference(now.rows[y], before.rows[y]));
  }
  return rect;
}

// Bit n set: some pixel of rect changed to colour n.
std::uint16_t coloursChangedTo(const PackedScreen& now, const PackedScreen& before,
                               const Rect& rect) {
  std::uint16_t colours = 0;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    for (int x = rect.left; x <= rect.right; ++x) {
      const std::uint8_t colour = pixelAt(now.rows[y], x);
      if (colour != pixelAt(before.rows[y], x)) colours |= static_cast<std::uint16_t>(1u << colour);
    }
  }
  return colours;
}

// Compresses frames: GIF's LZW with 4-bit roots and codes of 5 to 12 bits, packed low bit
// first. Each worker thread has one; the dictionary is the only state kept between frames, and
// only as storage.
class FrameEncoder {
 public:
  FrameEncoder()
      : child_(std::size_t{1} << MaximumCodeWidth << MinimumCodeSize),
        runCode_((std::size_t{1} << MaximumCodeWidth) + 1) {
    touched_.reserve(std::size_t{1} << MaximumCodeWidth);
  }

  // The frame now against the picture before it; before null: the whole picture.
  void encode(const PackedScreen& now, const PackedScreen* before, EncodedFrame& out) {
    if (before != nullptr) {
      out.rect = findChange(now, *before);
      if (out.rect.empty()) out.rect = {0, 0, 0, 0};  // a frame has a pixel: an unchanged one
      out.transparent = PreferredTransparent;
      if (compress(ChangedPixels{now, *before, PreferredTransparent}, out)) return;
      // A pixel changed to that colour: take one that no changed pixel has, if there is one.
      const std::uint16_t used = coloursChangedTo(now, *before, out.rect);
      if (used != 0xFFFF) {
        out.transparent = std::countr_one(used);
        compress(ChangedPixels{now, *before, static_cast<std::uint8_t>(out.transparent)}, out);
        return;
      }
    } else {
      out.rect = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
    }
    out.transparent = NoTransparency;
    compress(WholePixels{now, 0}, out);
  }

 private:
  template <class Pixels>
  bool compress(const Pixels& pixels, EncodedFrame& out);
  void resetDictionary();
  void emitCode(std::uint16_t code);
  void addString(std::uint16_t prefix, std::uint8_t pixel, bool extendsRun);

  // Dictionary: the code of prefix string + pixel, 0 for none (no string code is below 18).
  std::vector<std::uint16_t> child_;    // 4096 x 16
  std::vector<std::uint16_t> touched_;  // entries of child_ set since the last reset
  // runCode_[k]: the code of the string of k run pixels; all k up to longestRun_ are in the
  // dictionary, since a run string is only ever added after the one just shorter.
  std::vector<std::uint16_t> runCode_;
  std::size_t longestRun_ = 1;
  std::uint8_t runColour_ = 0;
  std::uint16_t nextCode_ = 0;
  int codeWidth_ = 0;
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  std::uint8_t* output_ = nullptr;
};

// LZW as every GIF decoder reads it: each code stands for a string in the dictionary, and after
// each code the string plus the first pixel of the next one becomes a new entry. Which strings
// the coder takes is its own choice. This one takes a run of run pixels as the longest run
// string: the dictionary holds every run string up to longestRun_, so the run is counted rather
// than looked up pixel by pixel. A string of other pixels ends where a run begins (even where
// the dictionary knows it longer), so every run is counted from its start; the entry that
// follows may then repeat one already there, which costs a code but misleads no decoder.
// Returns false, having written nothing usable, when a changed pixel has the run colour.
template <class Pixels>
bool FrameEncoder::compress(const Pixels& pixels, EncodedFrame& out) {
  const Rect& rect = out.rect;
  runColour_ = pixels.runColour;
  output_ = out.bytes.get();
  resetDictionary();
  bits_ = 0;
  bitCount_ = 0;
  emitCode(ClearCode);
  std::uint16_t current = 0;
  std::size_t run = 0;  // when nonzero, current is the run string of this length
  bool started = false;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    int x = rect.left;
    while (x <= rect.right) {
      const bool inRun = pixels.inRun(y, x);
      if (inRun && run > 0) {
        const auto rest = static_cast<std::size_t>(rect.right + 1 - x);
        const std::size_t taken = pixels.runLength(y, x, std::min(longestRun_ - run, rest));
        run += taken;
        x += static_cast<int>(taken);
        current = runCode_[run];
        if (x > rect.right || !pixels.inRun(y, x)) continue;
        // The run goes on past the longest run string: a string one longer is added.
        emitCode(current);
        addString(current, runColour_, true);
        current = runColour_;
        run = 1;
        ++x;
        continue;
      }
      if (inRun) {
        if (started) {
          emitCode(current);
          addString(current, runColour_, false);
        }
        current = runColour_;
        run = 1;
        ++x;
        started = true;
        continue;
      }
      const std::uint8_t pixel = pixels.value(y, x);
      if (pixel == runColour_) return false;
      ++x;
      if (!started) {
        current = pixel;
        started = true;
      } else if (const std::uint16_t longer =
                     child_[std::size_t{current} << MinimumCodeSize | pixel];
                 longer != 0) {
        current = longer;
      } else {
        emitCode(current);
        addString(current, pixel, false);
        current = pixel;
      }
      run = 0;
    }
  }
  emitCode(current);
  emitCode(EndCode);
  if (bitCount_ > 0) *output_++ = static_cast<std::uint8_t>(bits_);
  out.size = static_cast<std::size_t>(output_ - out.bytes.get());
  return true;
}

void FrameEncoder::resetDictionary() {
  for (const std::uint16_t entry : touched_) child_[entry] = 0;
  touched_.clear();
  nextCode_ = FirstStringCode;
  codeWidth_ = MinimumCodeSize + 1;
  longestRun_ = 1;
  runCode_[1] = runColour_;
}

// A code goes out in the current width. The width grows once the next code to be assigned no
// longer fits it: the decoder, one entry behind, reads the code after next in the new width.
void FrameEncoder::emitCode(std::uint16_t code) {
  bits_ |= std::uint32_t{code} << bitCount_;
  bitCount_ += codeWidth_;
  while (bitCount_ >= 8) {
    *output_++ = static_cast<std::uint8_t>(bits_);
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  if (nextCode_ >= (1u << codeWidth_) && codeWidth_ < MaximumCodeWidth) ++codeWidth_;
}

// The entry after a code. As giflib's coder does, the dictionary is cleared instead when code
// 4095 would be assigned.
void FrameEncoder::addString(std::uint16_t prefix, std::uint8_t pixel, bool extendsRun) {
  if (nextCode_ >= DictionaryLimit) {
    emitCode(ClearCode);
    resetDictionary();
    return;
  }
  const auto entry = static_cast<std::uint16_t>(prefix << MinimumCodeSize | pixel);
  if (child_[entry] == 0) {
    child_[entry] = nextCode_;
    touched_.push_back(entry);
  }
  if (extendsRun) runCode_[++longestRun_] = nextCode_;
  ++nextCode_;
}

// A frame's copy of the screen and its compressed image, from the copy until it is written.
struct Slot {
  std::unique_ptr<PackedScreen> screen = std::make_unique_for_overwrite<PackedScreen>();
  EncodedFrame encoded;
  bool done = false;  // compressed, not yet written
};

}  // namespace

struct GifRecorder::Impl {
  std::string path, tempPath;
  std::FILE* file = nullptr;
  GifFileType* gif = nullptr;
  bool failed = false;
  bool finished = false;

  // Frame n lives in slots[n % slots.size()]. With workers, a slot is taken again only once its
  // frame and the next one (compressed against it) are written.
  std::vector<Slot> slots;
  std::unique_ptr<FrameEncoder> ownEncoder;  // without workers
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable jobAdded, jobDone;
  std::uint64_t added = 0;    // frames handed in
  std::uint64_t started = 0;  // frames a worker has begun
  std::uint64_t written = 0;  // frames written out
  bool stopping = false;

  explicit Impl(std::string target, unsigned workerThreads)
      : path(std::move(target)), slots(workerThreads == 0 ? 2 : 2 * workerThreads + 2) {
    failed = !open();
    if (workerThreads == 0) ownEncoder = std::make_unique<FrameEncoder>();
    for (unsigned i = 0; i < workerThreads; ++i) workers.emplace_back([this] { work(); });
  }

  ~Impl() {
    stopWorkers();
    if (!finished) discard();
  }

  Slot& slotOf(std::uint64_t frame) { return slots[frame % slots.size()]; }
  const PackedScreen* screenBefore(std::uint64_t frame) {
    return frame == 0 ? nullptr : slotOf(frame - 1).screen.get();
  }

  bool open();
  void add(const Screen& screen);
  void writeUpTo(std::uint64_t count);
  void writeReady();
  void writeImage(const EncodedFrame& frame);
  void work();
  void stopWorkers();
  bool close();
  void discard();
};

bool GifRecorder::Impl::open() {
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tempPath = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    tempPath.clear();
    return false;
  }
  file = fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  int error = 0;
  gif = EGifOpen(file, writeToFile, &error);
  if (gif == nullptr) return false;
  EGifSetGifVersion(gif, true);

  GifColorType colours[Colours];
  for (int i = 0; i < Colours; ++i) {
    colours[i].Red = eightBitIntensity(defaultPalette[i].red);
    colours[i].Green = eightBitIntensity(defaultPalette[i].green);
    colours[i].Blue = eightBitIntensity(defaultPalette[i].blue);
  }
  ColorMapObject* map = GifMakeMapObject(Colours, colours);
  if (map == nullptr) return false;
  const int described = EGifPutScreenDesc(gif, ScreenWidth, ScreenHeight, 8, 0, map);
  GifFreeMapObject(map);
  if (described != GIF_OK) return false;

  // The NETSCAPE2.0 application extension: loop for ever (count 0).
  static const GifByteType Loop[3] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof Loop, Loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

void GifRecorder::Impl::add(const Screen& screen) {
  const std::uint64_t frame = added;
  Slot& slot = slotOf(frame);
  if (workers.empty()) {
    copyPacked(*slot.screen, screen);
    ownEncoder->encode(*slot.screen, screenBefore(frame), slot.encoded);
    writeImage(slot.encoded);
    ++added;
    ++written;
    return;
  }
  if (frame + 2 > slots.size()) writeUpTo(frame + 2 - slots.size());
  copyPacked(*slot.screen, screen);
  {
    std::lock_guard lock(mutex);
    slot.done = false;
    ++added;
  }
  jobAdded.notify_one();
  writeReady();
}

// Writes the frames in order until count of them are out, waiting for their compression.
void GifRecorder::Impl::writeUpTo(std::uint64_t count) {
  std::unique_lock lock(mutex);
  while (written < count) {
    Slot& slot = slotOf(written);
    jobDone.wait(lock, [&] { return slot.done; });
    lock.unlock();
    writeImage(slot.encoded);
    lock.lock();
    ++written;
  }
}

// Writes those next frames that are compressed already.
void GifRecorder::Impl::writeReady() {
  std::unique_lock lock(mutex);
  while (written < added && slotOf(written).done) {
    lock.unlock();
    writeImage(slotOf(written).encoded);
    lock.lock();
    ++written;
  }
}

void GifRecorder::Impl::writeImage(const EncodedFrame& frame) {
  if (failed) return;
  const Rect& r = frame.rect;
  const int transparent = frame.transparent;
  const GifByteType control[4] = {
      static_cast<GifByteType>(DisposalLeaveInPlace << 2 | (transparent != NoTransparency)),
      FrameDelay & 0xFF, FrameDelay >> 8,
      static_cast<GifByteType>(transparent == NoTransparency ? 0 : transparent)};
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) != GIF_OK ||
      EGifPutImageDesc(gif, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, false,
                       nullptr) != GIF_OK) {
    failed = true;
    return;
  }
  // The data in sub-blocks of at most 255 bytes, each after its length; an empty one ends it.
  GifByteType block[256];
  for (std::size_t at = 0; at < frame.size; at += 255) {
    const std::size_t length = std::min<std::size_t>(255, frame.size - at);
    block[0] = static_cast<GifByteType>(length);
    std::memcpy(block + 1, frame.bytes.get() + at, length);
    if (EGifPutCodeNext(gif, block) != GIF_OK) failed = true;
  }
  if (EGifPutCodeNext(gif, nullptr) != GIF_OK) failed = true;
}

void GifRecorder::Impl::work() {
  FrameEncoder encoder;
  std::unique_lock lock(mutex);
  for (;;) {
    jobAdded.wait(lock, [&] { return stopping || started < added; });
    if (started == added) return;
    const std::uint64_t frame = started++;
    Slot& slot = slotOf(frame);
    const PackedScreen* before = screenBefore(frame);
    lock.unlock();
    encoder.encode(*slot.screen, before, slot.encoded);
    lock.lock();
    slot.done = true;
    jobDone.notify_all();
  }
}

void GifRecorder::Impl::stopWorkers() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  jobAdded.notify_all();
  for (std::thread& worker : workers) worker.join();
  workers.clear();
}

bool GifRecorder::Impl::close() {
  int error = 0;
  if (gif == nullptr || EGifCloseFile(gif, &error) != GIF_OK) failed = true;
  gif = nullptr;
  if (file == nullptr || std::fclose(file) != 0) failed = true;
  file = nullptr;
  if (!failed && std::rename(tempPath.c_str(), path.c_str()) != 0) failed = true;
  if (failed && !tempPath.empty()) ::unlink(tempPath.c_str());
  return !failed;
}

void GifRecorder::Impl::discard() {
  if (gif != nullptr) {
    int error = 0;
    EGifCloseFile(gif, &error);
    gif = nullptr;
  }
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

GifRecorder::GifRecorder(std::string path, unsigned workerThreads)
    : impl_(std::make_unique<Impl>(std::move(path), workerThreads)) {}

GifRecorder::~GifRecorder() = default;

unsigned GifRecorder::defaultWorkerThreads() {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::min(6u, hardware - 1);
}

void GifRecorder::addFrame(const Screen& screen) {
  if (!impl_->failed && !impl_->finished) impl_->add(screen);
}

bool GifRecorder::finish(const Screen& screen) {
  Impl& r = *impl_;
  if (r.finished) return !r.failed;
  addFrame(screen);
  if (!r.failed) r.writeUpTo(r.added);
  r.stopWorkers();
  r.finished = true;
  return r.close();
}

}  // namespace veltra::host
