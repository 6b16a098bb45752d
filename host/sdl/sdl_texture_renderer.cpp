/*
 * Converts each uploaded picture to ARGB through a table built once in the constructor, and
 * redraws the whole window at every refresh. That is why refresh ignores its argument and always
 * reports true, and why invalidate needs no override. usable() must hold before upload, which
 * locks the texture.
 */
#include "host/sdl/sdl_texture_renderer.h"

#include <cstddef>

namespace veltra::host {

namespace {

std::uint32_t argbOf(const DacColour& colour) {
  // Opaque alpha on top: intensities AAh, 55h and 0 give FFAA5500h.
  return 0xFF000000u | std::uint32_t{eightBitIntensity(colour.red)} << 16 |
         std::uint32_t{eightBitIntensity(colour.green)} << 8 | eightBitIntensity(colour.blue);
}

}  // namespace

SdlTextureRenderer::SdlTextureRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
  for (std::size_t i = 0; i < defaultPalette.size(); ++i) argb_[i] = argbOf(defaultPalette[i]);
  if (renderer_ == nullptr) return;
  SDL_RenderSetLogicalSize(renderer_, ScreenWidth, ScreenHeight);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               ScreenWidth, ScreenHeight);
}

SdlTextureRenderer::~SdlTextureRenderer() {
  // The texture goes first, since destroying the renderer frees its textures too.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

// The colour numbers through the 16-entry table into the streaming texture.
void SdlTextureRenderer::upload(const Screen& screen) {
  void* pixels = nullptr;
  int pitch = 0;
  // If the lock fails, this picture is skipped.
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < ScreenHeight; ++y) {
    // Rows are pitch bytes apart, which may be more than ScreenWidth * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    const std::uint8_t* source = screen.pixels[y];
    // The mask keeps the index within the table's 16 entries.
    for (int x = 0; x < ScreenWidth; ++x) row[x] = argb_[source[x] & 0x0F];
  }
  SDL_UnlockTexture(texture_);
}

bool SdlTextureRenderer::refresh(const Screen&) {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);  // the border is black
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  return true;
}

}  // namespace veltra::host
