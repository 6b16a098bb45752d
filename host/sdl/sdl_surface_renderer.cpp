#include "host/sdl/sdl_surface_renderer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace veltra::host {

namespace {

// The surface is read by the display server right after each refresh, so a store into it
// would first fetch the line back from there. Streaming stores write past the caches.
void fillBlockRow(std::uint32_t* pixels, int count, std::uint32_t colour) {
#if defined(__SSE2__)
  for (int i = 0; i < count; ++i)
    _mm_stream_si32(reinterpret_cast<int*>(pixels + i), static_cast<int>(colour));
#else
  std::fill_n(pixels, count, colour);
#endif
}

// The streamed pixels are all in memory before the surface is handed over.
void finishStreamingStores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

bool sameEight(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint64_t left, right;
  std::memcpy(&left, a, 8);
  std::memcpy(&right, b, 8);
  return left == right;
}

}  // namespace

SdlSurfaceRenderer::SdlSurfaceRenderer(SDL_Window* window)
    : window_(window), onSurface_(std::make_unique<Screen>()) {}

bool SdlSurfaceRenderer::refresh(const Screen& shown) {
  if (stale_) draw(shown);
  if (redrawn_) {
    SDL_UpdateWindowSurface(window_);
  } else if (dirty_.empty()) {
    return false;  // nothing changed: no refresh to wait for
  } else {
    const SDL_Rect rect{offsetX_ + dirty_.left * scale_, offsetY_ + dirty_.top * scale_,
                        (dirty_.right - dirty_.left + 1) * scale_,
                        (dirty_.bottom - dirty_.top + 1) * scale_};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }
  dirty_ = {};
  redrawn_ = false;
  return true;
}

// The surface as it now is: its size, the whole scale and the offset that centre the picture,
// the colours in its pixel format. False when it cannot be had or is not 32-bit.
bool SdlSurfaceRenderer::prepareSurface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr || surface_->format->BytesPerPixel != 4) return false;
  scale_ = std::max(1, std::min(surface_->w / ScreenWidth, surface_->h / ScreenHeight));
  offsetX_ = std::max(0, (surface_->w - ScreenWidth * scale_) / 2);
  offsetY_ = std::max(0, (surface_->h - ScreenHeight * scale_) / 2);
  for (std::size_t i = 0; i < defaultPalette.size(); ++i) {
    const DacColour& c = defaultPalette[i];
    colours_[i] = SDL_MapRGB(surface_->format, eightBitIntensity(c.red), eightBitIntensity(c.green),
                             eightBitIntensity(c.blue));
  }
  return true;
}

// Draws the pixels that differ from what the surface shows, each as a scale x scale block; a
// stale surface (new, resized, exposed) is cleared and drawn whole.
void SdlSurfaceRenderer::draw(const Screen& screen) {
  const bool whole = stale_;
  if (whole) {
    if (!prepareSurface()) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    stale_ = false;
    redrawn_ = true;
  }
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
  auto* base = static_cast<std::uint8_t*>(surface_->pixels);
  const int visibleWidth = std::min(ScreenWidth, (surface_->w - offsetX_) / scale_);
  const int visibleHeight = std::min(ScreenHeight, (surface_->h - offsetY_) / scale_);
  for (int y = 0; y < visibleHeight; ++y) {
    const std::uint8_t* now = screen.pixels[y];
    std::uint8_t* before = onSurface_->pixels[y];
    bool rowDrawn = false;
    for (int group = 0; group < visibleWidth; group += 8) {
      const int end = std::min(group + 8, visibleWidth);
      if (!whole && end == group + 8 && sameEight(now + group, before + group)) continue;
      for (int x = group; x < end; ++x) {
        if (!whole && now[x] == before[x]) continue;
        before[x] = now[x];
        const std::uint32_t colour = colours_[now[x] & 0x0F];
        for (int dy = 0; dy < scale_; ++dy) {
          auto* row = reinterpret_cast<std::uint32_t*>(
              base + static_cast<std::ptrdiff_t>(offsetY_ + y * scale_ + dy) * surface_->pitch);
          fillBlockRow(row + offsetX_ + x * scale_, scale_, colour);
        }
        dirty_.left = std::min(dirty_.left, x);
        dirty_.right = std::max(dirty_.right, x);
        rowDrawn = true;
      }
    }
    if (rowDrawn) {
      dirty_.top = std::min(dirty_.top, y);
      dirty_.bottom = std::max(dirty_.bottom, y);
    }
  }
  finishStreamingStores();
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
}

}  // namespace veltra::host
