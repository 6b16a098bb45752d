/*
 * Picks how a window is drawn by trying in turn an accelerated renderer with vsync, kept only if
 * rasterisesInSoftware does not object, then the window's own surface, then a renderer of SDL's
 * choosing. A candidate is handed out only once usable() confirms it.
 */
#include "host/sdl/sdl_renderer.h"

#include <cstring>

#include "host/sdl/sdl_surface_renderer.h"
#include "host/sdl/sdl_texture_renderer.h"

namespace veltra::host {

namespace {

// A renderer that draws with the processor (SDL's own, or OpenGL on a software rasteriser).
bool rasterisesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0)
    return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned GlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(getString(GlRenderer));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(name, software) != nullptr) return true;
  return false;
}

std::unique_ptr<SdlRenderer> textureRendererOf(SDL_Renderer* renderer) {
  auto texture = std::make_unique<SdlTextureRenderer>(renderer);
  if (!texture->usable()) return nullptr;
  return texture;
}

}  // namespace

std::unique_ptr<SdlRenderer> chooseRenderer(SDL_Window* window) {
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer != nullptr && !rasterisesInSoftware(renderer)) return textureRendererOf(renderer);
  // SDL does not allow a window's surface to be combined with a renderer on the same window, so
  // this one goes first.
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  // Has to precede usable(), which first asks for the surface; otherwise SDL may back that surface
  // with an accelerated renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  auto surface = std::make_unique<SdlSurfaceRenderer>(window);
  if (surface->usable()) return surface;
  // A null renderer is accepted here: no texture is made, and the result is null.
  return textureRendererOf(SDL_CreateRenderer(window, -1, 0));
}

}  // namespace veltra::host
