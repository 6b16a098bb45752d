// How a window's picture reaches the screen: a renderer takes each picture the window is handed
// (upload) and shows the latest one (refresh). Which one a window gets depends on whether a
// graphics processor draws for it (chooseRenderer).
#pragma once

#include <SDL.h>

#include <memory>

#include "runtime/screen.h"

namespace veltra::host {

class SdlRenderer {
 public:
  virtual ~SdlRenderer() = default;
  // The colour numbers of a new picture into the renderer's own copy.
  virtual void upload(const Screen& screen) = 0;
  // Shows what was uploaded; shown is the latest picture, for a renderer that must draw anew.
  // False when there was nothing new to show (no refresh happened).
  virtual bool refresh(const Screen& shown) = 0;
  // The window was resized, exposed or restored: the next refresh draws everything.
  virtual void invalidate() {}
};

// With a graphics processor: a streaming texture, scaled by whole pixels (SdlTextureRenderer).
// Where rendering would be done by the processor (SDL's software renderer, or OpenGL on a
// software rasteriser as under a virtual X server), scaling the whole picture each refresh
// would cost a large share of a core, so the window's own surface is drawn instead
// (SdlSurfaceRenderer); where the window has no usable surface, whatever renderer there is.
// Null when none can be had.
std::unique_ptr<SdlRenderer> chooseRenderer(SDL_Window* window);

}  // namespace veltra::host
