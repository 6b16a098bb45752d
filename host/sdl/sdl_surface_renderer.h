// The picture drawn into the window's own surface, for windows without a graphics processor:
// only the pixels that changed since the last picture, each as a whole-number block, centred,
// the border black; the refresh sends the changed rectangle only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "host/sdl/sdl_renderer.h"

namespace veltra::host {

class SdlSurfaceRenderer final : public SdlRenderer {
 public:
  explicit SdlSurfaceRenderer(SDL_Window* window);

  // False when the window has no surface, or one that is not 32-bit.
  bool usable() { return prepareSurface(); }
  void upload(const Screen& screen) override { draw(screen); }
  bool refresh(const Screen& shown) override;
  void invalidate() override { stale_ = true; }

 private:
  bool prepareSurface();
  void draw(const Screen& screen);

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  bool stale_ = true;                  // to be cleared and drawn whole
  bool redrawn_ = false;               // drawn whole since the last refresh
  std::unique_ptr<Screen> onSurface_;  // the picture the surface shows
  std::uint32_t colours_[16] = {};
  int scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  struct Span {
    int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
    int right = -1, bottom = -1;
    bool empty() const { return right < left; }
  } dirty_;  // screen pixels drawn since the last refresh
};

}  // namespace veltra::host
