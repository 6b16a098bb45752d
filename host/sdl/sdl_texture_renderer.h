// The picture as an ARGB8888 streaming texture filled through a 16-entry table, logical size
// 640x480, scaled by whole pixels without smoothing, the border black; the refresh is
// SDL_RenderPresent (with vsync where the renderer was made with it).
#pragma once

#include <cstdint>

#include "host/sdl/sdl_renderer.h"

namespace veltra::host {

class SdlTextureRenderer final : public SdlRenderer {
 public:
  // Takes over renderer; check usable() afterwards.
  explicit SdlTextureRenderer(SDL_Renderer* renderer);
  ~SdlTextureRenderer() override;
  SdlTextureRenderer(const SdlTextureRenderer&) = delete;
  SdlTextureRenderer& operator=(const SdlTextureRenderer&) = delete;

  bool usable() const { return texture_ != nullptr; }
  void upload(const Screen& screen) override;
  bool refresh(const Screen& shown) override;

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  std::uint32_t argb_[16] = {};
};

}  // namespace veltra::host
