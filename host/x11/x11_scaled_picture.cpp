#include "host/x11/x11_scaled_picture.h"

#include "host/picture/changed_pixels.h"

#if VELTRA_WITH_XRENDER
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VELTRA_SHUFFLED_COLOURS 1  // chosen at run time, where the processor has SSSE3
#endif
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#endif

namespace veltra::host {

#if VELTRA_WITH_XRENDER

namespace {

constexpr int BlockPixels = DamageColumnPixels;  // the clip's unit across
constexpr int Blocks = ScreenWidth / BlockPixels;
constexpr std::uint64_t AllBlocks = AllDamageColumns;
static_assert(ScreenWidth % ComparedPixels == 0 && ComparedPixels % BlockPixels == 0 &&
              Blocks <= 64);

// The requests made while setting up fail without ending anything: their errors are only
// counted here, under a handler of this file for that time.
int setUpErrors = 0;
int countSetUpError(::Display*, XErrorEvent*) {
  ++setUpErrors;
  return 0;
}

class ScaledPicture final : public X11ScaledPicture {
 public:
  ScaledPicture(::Display* display, const std::array<unsigned long, 16>& colours)
      : display_(display) {
    for (std::size_t i = 0; i < colours.size(); ++i)
      colours_[i] = static_cast<std::uint32_t>(colours[i]);
    for (std::size_t k = 0; k < colourBytes_.size(); ++k)
      for (std::size_t i = 0; i < colours.size(); ++i)
        colourBytes_[k][i] = static_cast<std::uint8_t>(colours_[i] >> (8 * k));
#if VELTRA_SHUFFLED_COLOURS
    shuffledColours_ = __builtin_cpu_supports("ssse3") != 0;
#endif
  }
  ~ScaledPicture() override {
    release(false);
  }

  bool setUp(Window window, const XWindowAttributes& attributes);
  void setLayout(const PictureFit& fit) override;
  void draw(const Screen& now, Screen& shown, bool whole, const ScreenDamage* damage) override;
  void handle(const XEvent& event) override;
  void release(bool connectionLost) override;

 private:
  // A clip rectangle that begins at a block in the row above, if that row's stamp is the one
  // before this row's: where it ends and which rectangle it is.
  struct BlockAbove {
    std::uint64_t stamp = 0;
    std::uint32_t index = 0;
    int end = 0;
  };

  std::uint64_t copyRow(const std::uint8_t* now, std::uint8_t* shown, int row);
  void writeBlocks(const std::uint8_t* now, int row, std::uint64_t blocks);
  void writeBlock(const std::uint8_t* now, std::uint32_t* pixels) const;
#if VELTRA_SHUFFLED_COLOURS
  void writeBlocksShuffled(const std::uint8_t* now, std::uint32_t* pixels,
                           std::uint64_t blocks) const;
#endif
  void clipBlocks(std::uint64_t blocks, int row, int rows);
  void waitUntilImageFree();

  ::Display* display_;
  std::array<std::uint32_t, 16> colours_{};
  // Byte k of each colour's pixel value, in the order of the colour numbers.
  alignas(16) std::array<std::array<std::uint8_t, 16>, 4> colourBytes_{};
  bool shuffledColours_ = false;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  XImage* image_ = nullptr;
  Pixmap pixmap_ = 0;
  GC gc_ = nullptr;
  Picture source_ = 0, target_ = 0;
  int completionEvent_ = 0;
  // The server reads the image after the put request, at a time of its own: until it says it
  // is done, the image is not written. At 60 frames a second it is long done.
  bool putPending_ = false;
  unsigned long putSerial_ = 0;

  PictureFit fit_;
  int factor_ = 1;
  std::array<BlockAbove, Blocks> above_{};
  std::uint64_t stamp_ = 0;
  std::vector<XRectangle> clip_;  // keeps its room from frame to frame
};

bool ScaledPicture::setUp(Window window, const XWindowAttributes& attributes) {
  int eventBase = 0, errorBase = 0;
  if (XShmQueryExtension(display_) == False ||
      XRenderQueryExtension(display_, &eventBase, &errorBase) == False)
    return false;
  Visual* visual = attributes.visual;
  if (visual->c_class != TrueColor) return false;
  const XRenderPictFormat* format = XRenderFindVisualFormat(display_, visual);
  if (format == nullptr || format->type != PictTypeDirect || format->direct.alphaMask != 0)
    return false;
  image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                           nullptr, &segment_, ScreenWidth, ScreenHeight);
  const int nativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  if (image_ == nullptr || image_->bits_per_pixel != 32 || image_->byte_order != nativeOrder)
    return false;
  segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * ScreenHeight,
             IPC_CREAT | 0600);
  if (segment_.shmid < 0) return false;
  segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    segment_.shmaddr = nullptr;
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    return false;
  }
  image_->data = segment_.shmaddr;
  segment_.readOnly = True;

  // A remote display cannot attach the memory: the attachment's error says so.
  XErrorHandler before = XSetErrorHandler(countSetUpError);
  setUpErrors = 0;
  XShmAttach(display_, &segment_);
  XSync(display_, False);
  // Gone from the system as soon as both sides let go of it, whatever ends the process.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  attached_ = setUpErrors == 0;
  if (attached_) {
    pixmap_ = XCreatePixmap(display_, window, ScreenWidth, ScreenHeight,
                            static_cast<unsigned>(attributes.depth));
    gc_ = XCreateGC(display_, pixmap_, 0, nullptr);
    XSetGraphicsExposures(display_, gc_, False);
    source_ = XRenderCreatePicture(display_, pixmap_, format, 0, nullptr);
    XRenderSetPictureFilter(display_, source_, FilterNearest, nullptr, 0);
    target_ = XRenderCreatePicture(display_, window, format, 0, nullptr);
    XSync(display_, False);
  }
  XSetErrorHandler(before);
  completionEvent_ = XShmGetEventBase(display_) + ShmCompletion;
  return attached_ && setUpErrors == 0;
}

// The transform takes a window pixel of the picture (its centre) to the screen: divided by the
// factor. 1/3 and the like are not exact in 16.16 fixed point, but the centre of a window
// pixel is never within the error of a screen pixel's edge for any window up to 20000 pixels.
void ScaledPicture::setLayout(const PictureFit& fit) {
  fit_ = fit;
  factor_ = fit.width / ScreenWidth;
  XTransform transform{};
  transform.matrix[0][0] = XDoubleToFixed(1.0 / factor_);
  transform.matrix[1][1] = XDoubleToFixed(1.0 / factor_);
  transform.matrix[2][2] = XDoubleToFixed(1.0);
  XRenderSetPictureTransform(display_, source_, &transform);
}

void ScaledPicture::waitUntilImageFree() {
  if (!putPending_) return;
  XSync(display_, False);  // the put is done once the server has answered a later request
  putPending_ = false;
}

void ScaledPicture::handle(const XEvent& event) {
  // A completion of an earlier put, already waited for, is not this one's.
  if (event.type == completionEvent_ && event.xany.serial >= putSerial_) putPending_ = false;
}

// The 16 pixels of a block into the image, one at a time: for a processor without byte
// shuffles (writeBlocksShuffled).
void ScaledPicture::writeBlock(const std::uint8_t* now, std::uint32_t* pixels) const {
  for (int i = 0; i < BlockPixels; ++i) pixels[i] = colours_[now[i] & 0x0F];
}

// Writes the blocks of 16 pixels of a screen row that differ from the row shown into the image
// and brings the row shown up; which blocks they are.
std::uint64_t ScaledPicture::copyRow(const std::uint8_t* now, std::uint8_t* shown, int row) {
  std::uint64_t blocks = 0;
  for (int word = 0; word < ScreenWidth; word += ComparedPixels) {
    const std::uint64_t changed = changedOfSixtyFour(now + word, shown + word);
    if (changed == 0) continue;
    std::memcpy(shown + word, now + word, ComparedPixels);
    for (int k = 0; k < ComparedPixels / BlockPixels; ++k)
      if (((changed >> (BlockPixels * k)) & 0xFFFFu) != 0)
        blocks |= std::uint64_t{1} << (word / BlockPixels + k);
  }
  writeBlocks(now, row, blocks);
  return blocks;
}

#if VELTRA_SHUFFLED_COLOURS
// A block's 16 colour numbers looked up at once: one byte shuffle per byte of the pixel value
// takes that byte of each pixel's colour, and interleaving the four gives the 16 pixels. A
// quarter of the instructions of looking each pixel up alone, which was most of the block's
// cost. The stores bypass the cache: the image is larger than the cache, a store of part of a
// line that is not in it reads the line first, and the image is read by the server, not here.
__attribute__((target("ssse3"))) void ScaledPicture::writeBlocksShuffled(
    const std::uint8_t* now, std::uint32_t* pixels, std::uint64_t blocks) const {
  const auto plane = [&](std::size_t k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(colourBytes_[k].data()));
  };
  const __m128i byte0 = plane(0), byte1 = plane(1), byte2 = plane(2), byte3 = plane(3);
  const __m128i colourNumber = _mm_set1_epi8(0x0F);
  for (; blocks != 0; blocks &= blocks - 1) {
    const int x = std::countr_zero(blocks) * BlockPixels;
    const __m128i numbers =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x)), colourNumber);
    const __m128i b0 = _mm_shuffle_epi8(byte0, numbers), b1 = _mm_shuffle_epi8(byte1, numbers);
    const __m128i b2 = _mm_shuffle_epi8(byte2, numbers), b3 = _mm_shuffle_epi8(byte3, numbers);
    const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
    const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
    auto* out = reinterpret_cast<__m128i*>(pixels + x);
    _mm_stream_si128(out, _mm_unpacklo_epi16(low01, low23));
    _mm_stream_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_stream_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_stream_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
  }
}
#endif

void ScaledPicture::writeBlocks(const std::uint8_t* now, int row, std::uint64_t blocks) {
  auto* pixels = reinterpret_cast<std::uint32_t*>(image_->data + row * image_->bytes_per_line);
#if VELTRA_SHUFFLED_COLOURS
  if (shuffledColours_) return writeBlocksShuffled(now, pixels, blocks);
#endif
  for (; blocks != 0; blocks &= blocks - 1) {
    const int x = std::countr_zero(blocks) * BlockPixels;
    writeBlock(now + x, pixels + x);
  }
}

// The runs of changed blocks of `rows` rows from `row` as clip rectangles of the window; one
// that begins and ends where one of the rows above does makes that one taller.
void ScaledPicture::clipBlocks(std::uint64_t blocks, int row, int rows) {
  while (blocks != 0) {
    const int first = std::countr_zero(blocks);
    const int end = first + std::countr_one(blocks >> first);
    blocks &= end < 64 ? ~((std::uint64_t{1} << end) - 1) : 0;
    BlockAbove& above = above_[static_cast<std::size_t>(first)];
    if (above.stamp + 1 == stamp_ && above.end == end) {
      XRectangle& grown = clip_[above.index];
      grown.height = static_cast<unsigned short>(grown.height + rows * factor_);
    } else {
      clip_.push_back(XRectangle{static_cast<short>(fit_.left + first * BlockPixels * factor_),
                                 static_cast<short>(fit_.top + row * factor_),
                                 static_cast<unsigned short>((end - first) * BlockPixels * factor_),
                                 static_cast<unsigned short>(rows * factor_)});
      above.index = static_cast<std::uint32_t>(clip_.size() - 1);
    }
    above.stamp = stamp_;
    above.end = end;
  }
}

void ScaledPicture::draw(const Screen& now, Screen& shown, bool whole, const ScreenDamage* damage) {
  waitUntilImageFree();
  clip_.clear();
  ++stamp_;  // no row of the last frame is the row above one of this frame
  int top = ScreenHeight, bottom = 0;
  std::uint64_t across = 0;  // the blocks of all rows
  // From the damage, a band of rows at a time: its rows have the same blocks.
  const bool fromDamage = damage != nullptr && !whole;
  const int rows = fromDamage ? DamageBandRows : 1;
  for (int y = 0; y < ScreenHeight; y += rows) {
    ++stamp_;
    std::uint64_t blocks = AllBlocks;
    if (whole) {
      std::memcpy(shown.pixels[y], now.pixels[y], ScreenWidth);
      writeBlocks(now.pixels[y], y, blocks);
    } else if (fromDamage) {
      // The damaged tiles go as they are: they are the screen's, and comparing them with the
      // copy shown would cost more than sending the few pixels of them that did not change.
      blocks = damage->bands[static_cast<std::size_t>(y / DamageBandRows)];
      for (int row = y; row < y + rows && blocks != 0; ++row)
        writeBlocks(now.pixels[row], row, blocks);
    } else {
      blocks = copyRow(now.pixels[y], shown.pixels[y], y);
    }
    if (blocks == 0) continue;
    top = std::min(top, y);
    bottom = y + rows;
    across |= blocks;
    clipBlocks(blocks, y, rows);
  }
  if (clip_.empty()) return;
#if defined(__SSE2__)
  _mm_sfence();  // the image is whole in memory before the server is told to read it
#endif

  // The rows and blocks that changed go into the pixmap in one piece; the copy into the window
  // is clipped to the changed blocks.
  const int left = std::countr_zero(across) * BlockPixels;
  const int right = (64 - std::countl_zero(across)) * BlockPixels;
  putSerial_ = NextRequest(display_);
  XShmPutImage(display_, pixmap_, gc_, image_, left, top, left, top,
               static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), True);
  putPending_ = true;
  XRenderSetPictureClipRectangles(display_, target_, 0, 0, clip_.data(),
                                  static_cast<int>(clip_.size()));
  XRenderComposite(display_, PictOpSrc, source_, None, target_, 0, 0, 0, 0, fit_.left, fit_.top,
                   static_cast<unsigned>(fit_.width), static_cast<unsigned>(fit_.height));
}

void ScaledPicture::release(bool connectionLost) {
  if (!connectionLost && display_ != nullptr) {
    if (target_ != 0) XRenderFreePicture(display_, target_);
    if (source_ != 0) XRenderFreePicture(display_, source_);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    if (attached_) XShmDetach(display_, &segment_);
    XSync(display_, False);  // the server lets go of the memory before it goes here
  }
  target_ = source_ = 0;
  gc_ = nullptr;
  pixmap_ = 0;
  attached_ = false;
  if (image_ != nullptr) {
    image_->data = nullptr;  // the shared memory is not the image's to free
    XDestroyImage(image_);
    image_ = nullptr;
  }
  if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
  segment_.shmaddr = nullptr;
  display_ = nullptr;
}

}  // namespace

std::unique_ptr<X11ScaledPicture> X11ScaledPicture::make(
    ::Display* display, Window window, const XWindowAttributes& attributes,
    const std::array<unsigned long, 16>& colours) {
  auto picture = std::make_unique<ScaledPicture>(display, colours);
  if (!picture->setUp(window, attributes)) return nullptr;
  return picture;
}

#else

std::unique_ptr<X11ScaledPicture> X11ScaledPicture::make(::Display*, Window,
                                                         const XWindowAttributes&,
                                                         const std::array<unsigned long, 16>&) {
  return nullptr;
}

#endif

}  // namespace veltra::host
