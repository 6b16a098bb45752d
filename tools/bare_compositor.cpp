// bare_compositor SOCKET [--layers]: a Wayland compositor that shows nothing, on the socket
// SOCKET of XDG_RUNTIME_DIR, for the tests of what a real compositor cannot be made to do.
// Without --layers it offers only surfaces and shared memory (wl_compositor, wl_shm), as
// GNOME's does without a layer shell. With --layers it also offers the layer shell and one
// output, BARE-1 (1280x960), asks for a frame 60 times a second, and prints "drawn" once a
// buffer has been committed: then SIGUSR1 takes the output away (its global removed) and
// SIGUSR2 closes every layer surface. Prints "ready" once clients can connect; ends on SIGTERM
// or SIGINT.
#include <wayland-server.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// The protocol names an argument "namespace", a word that C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace

namespace {

constexpr int OutputWidth = 1280, OutputHeight = 960;
// Timer delay in whole milliseconds, so frames come at most 62.5 times a second (1000 / 16), close
// to the 60 Hz that bindOutput announces.
constexpr int FrameMs = 16;

// State shared by the request handlers, the timer and the signal handlers. It needs no lock,
// because libwayland calls them all from the one event loop that main runs. Without --layers only
// display is ever set. The two lists borrow their resources: libwayland owns them, and each
// resource's destroy callback takes it off its list.
struct Server {
  wl_display* display = nullptr;
  wl_global* output = nullptr;
  wl_event_source* frames = nullptr;
  std::vector<wl_resource*> frameCallbacks;
  std::vector<wl_resource*> layerSurfaces;
  bool drawn = false;
};
Server server;

// Removes the first match and returns at once, since erase invalidates the iterator. A resource
// that is not listed is no error; nextFrame relies on that.
void forget(std::vector<wl_resource*>& list, wl_resource* resource) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == resource) {
      list.erase(it);
      return;
    }
  }
}

// Serves as the destructor request of several interfaces. Destroying the resource also runs its
// destroy callback, if it was given one, so the cleanup is the same as when the client
// disconnects.
void destroyResource(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}

// --- Surfaces --------------------------------------------------------------------------------

struct Surface {
  wl_resource* buffer = nullptr;  // attached, not yet committed
  wl_resource* shown = nullptr;   // committed
  wl_resource* layer = nullptr;
  bool configured = false;
};

void attach(wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t, std::int32_t) {
  static_cast<Surface*>(wl_resource_get_user_data(resource))->buffer = buffer;
}
void damage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
// Also runs when a client disconnects with a callback still waiting, so that nextFrame never meets
// a destroyed resource.
void frameCallbackGone(wl_resource* callback) {
  forget(server.frameCallbacks, callback);
}
void frame(wl_client* client, wl_resource*, std::uint32_t id) {
  wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
  wl_resource_set_implementation(callback, nullptr, nullptr, frameCallbackGone);
  server.frameCallbacks.push_back(callback);
}
void region(wl_client*, wl_resource*, wl_resource*) {}
// For a layer surface the first commit, normally without a buffer, is answered with the one
// configure of 1280x960. The client then attaches buffer A and commits: A becomes shown and
// "drawn" is printed. A later commit of B releases A.
void commit(wl_client*, wl_resource* resource) {
  auto* surface = static_cast<Surface*>(wl_resource_get_user_data(resource));
  if (surface->layer != nullptr && !surface->configured) {
    surface->configured = true;
    zwlr_layer_surface_v1_send_configure(surface->layer, wl_display_next_serial(server.display),
                                         OutputWidth, OutputHeight);
  }
  // A commit with nothing newly attached leaves the shown buffer in place.
  if (surface->buffer == nullptr) return;
  // The client may reuse a buffer once it is released, so one that is committed again while still
  // shown is not released here.
  if (surface->shown != nullptr && surface->shown != surface->buffer)
    wl_buffer_send_release(surface->shown);
  surface->shown = surface->buffer;
  surface->buffer = nullptr;
  if (!server.drawn) {
    server.drawn = true;
    std::printf("drawn\n");
    // Standard output to a pipe is fully buffered; without the flush a waiting test would not see
    // the line.
    std::fflush(stdout);
  }
}
void transform(wl_client*, wl_resource*, std::int32_t) {}
void offset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}

// Slots follow the order of requests in the protocol, so shared handlers appear where signatures
// agree: region for the opaque and input regions, transform for buffer transform and scale, damage
// for surface and buffer damage.
const struct wl_surface_interface SurfaceImplementation = {
    destroyResource, attach,    damage,    frame,  region, region,
    commit,          transform, transform, damage, offset};

// Called on an explicit destroy and on a disconnect alike, so the Surface is freed exactly once.
void surfaceGone(wl_resource* resource) {
  delete static_cast<Surface*>(wl_resource_get_user_data(resource));
}

void createSurface(wl_client* client, wl_resource* compositor, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
  wl_resource_set_implementation(resource, &SurfaceImplementation, new Surface, surfaceGone);
}

void regionAdd(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
// The slots are destroy, add and subtract; regions are accepted but carry no state.
const struct wl_region_interface RegionImplementation = {destroyResource, regionAdd, regionAdd};

void createRegion(wl_client* client, wl_resource*, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &wl_region_interface, 1, id);
  wl_resource_set_implementation(resource, &RegionImplementation, nullptr, nullptr);
}

const struct wl_compositor_interface CompositorImplementation = {createSurface, createRegion};

// The layers argument is the global's user data, used only as a flag: non-null means --layers.
void bindCompositor(wl_client* client, void* layers, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  // Without the layers no request is served: a client that asks for more than the globals is
  // out of this compositor's scope.
  if (layers != nullptr)
    wl_resource_set_implementation(resource, &CompositorImplementation, nullptr, nullptr);
}

// --- The output --------------------------------------------------------------------------------

const struct wl_output_interface OutputImplementation = {destroyResource};

void bindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &OutputImplementation, nullptr, nullptr);
  wl_output_send_geometry(resource, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "bare", "bare",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, OutputWidth, OutputHeight, 60000);
  // Scale and done exist from version 2 and name from version 4; an older client must not be sent
  // them. Done closes the group, so it comes last.
  if (version >= 2) wl_output_send_scale(resource, 1);
  if (version >= 4) wl_output_send_name(resource, "BARE-1");
  if (version >= 2) wl_output_send_done(resource);
}

// --- The layer shell ---------------------------------------------------------------------------

void setSize(wl_client*, wl_resource*, std::uint32_t, std::uint32_t) {}
void setUint(wl_client*, wl_resource*, std::uint32_t) {}
void setInt(wl_client*, wl_resource*, std::int32_t) {}
void setMargin(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void getPopup(wl_client*, wl_resource*, wl_resource*) {}

// In protocol order, setUint stands for the anchor, the keyboard interactivity and the
// acknowledged configure serial, all of which are ignored.
const struct zwlr_layer_surface_v1_interface LayerSurfaceImplementation = {
    setSize, setUint, setInt, setMargin, setUint, getPopup, setUint, destroyResource};

void layerSurfaceGone(wl_resource* resource) {
  forget(server.layerSurfaces, resource);
}

void getLayerSurface(wl_client* client, wl_resource*, std::uint32_t id, wl_resource* surface,
                     wl_resource*, std::uint32_t, const char*) {
  wl_resource* resource = wl_resource_create(client, &zwlr_layer_surface_v1_interface, 1, id);
  wl_resource_set_implementation(resource, &LayerSurfaceImplementation, nullptr, layerSurfaceGone);
  // This link makes the surface's next commit send the configure.
  static_cast<Surface*>(wl_resource_get_user_data(surface))->layer = resource;
  server.layerSurfaces.push_back(resource);
}

const struct zwlr_layer_shell_v1_interface LayerShellImplementation = {getLayerSurface};

void bindLayerShell(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &zwlr_layer_shell_v1_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &LayerShellImplementation, nullptr, nullptr);
}

// --- Events --------------------------------------------------------------------------------

int nextFrame(void*) {
  // Works on a copy with the shared list already emptied: destroying a callback calls
  // frameCallbackGone, which would otherwise erase from the vector being iterated.
  const std::vector<wl_resource*> due = server.frameCallbacks;
  server.frameCallbacks.clear();
  for (wl_resource* callback : due) {
    wl_callback_send_done(callback, 0);
    wl_resource_destroy(callback);
  }
  // A Wayland timer fires once for each update, so it has to be armed again for the next frame.
  wl_event_source_timer_update(server.frames, FrameMs);
  return 0;
}

int takeOutputAway(int, void*) {
  if (server.output != nullptr) wl_global_destroy(server.output);
  // Cleared so that a second SIGUSR1 does nothing.
  server.output = nullptr;
  return 0;
}

int closeLayers(int, void*) {
  // Sending the event leaves the list unchanged; an entry goes only when its resource is
  // destroyed.
  for (wl_resource* layer : server.layerSurfaces) zwlr_layer_surface_v1_send_closed(layer);
  return 0;
}

int stop(int, void* data) {
  wl_display_terminate(static_cast<wl_display*>(data));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool layers = argc == 3 && std::strcmp(argv[2], "--layers") == 0;
  if (argc != 2 && !layers) {
    std::fprintf(stderr, "usage: bare_compositor SOCKET [--layers]\n");
    return 2;
  }
  wl_display* display = wl_display_create();
  server.display = display;
  if (wl_display_add_socket(display, argv[1]) != 0) {
    std::fprintf(stderr, "bare_compositor: cannot make the socket %s\n", argv[1]);
    return 2;
  }
  static int layersOn = 1;
  // Only the address of layersOn matters; its value is never read.
  wl_global_create(display, &wl_compositor_interface, 4, layers ? &layersOn : nullptr,
                   bindCompositor);
  wl_display_init_shm(display);
  wl_event_loop* loop = wl_display_get_event_loop(display);
  std::vector<wl_event_source*> sources;
  if (layers) {
    server.output = wl_global_create(display, &wl_output_interface, 4, nullptr, bindOutput);
    wl_global_create(display, &zwlr_layer_shell_v1_interface, 1, nullptr, bindLayerShell);
    server.frames = wl_event_loop_add_timer(loop, nextFrame, nullptr);
    wl_event_source_timer_update(server.frames, FrameMs);
    sources.push_back(server.frames);
    // The event loop delivers these signals as ordinary callbacks between requests, so the
    // handlers may touch the shared state. Without --layers they are not registered, and either
    // signal ends the process by default.
    sources.push_back(wl_event_loop_add_signal(loop, SIGUSR1, takeOutputAway, nullptr));
    sources.push_back(wl_event_loop_add_signal(loop, SIGUSR2, closeLayers, nullptr));
  }
  sources.push_back(wl_event_loop_add_signal(loop, SIGTERM, stop, display));
  sources.push_back(wl_event_loop_add_signal(loop, SIGINT, stop, display));
  // Printed after the socket, globals and signal sources exist, so a test may connect or send
  // signals as soon as it reads this.
  std::printf("ready\n");
  std::fflush(stdout);
  wl_display_run(display);
  // The sources go first because the display owns their event loop. Destroying the clients then
  // runs the destroy callbacks while the display still exists.
  for (wl_event_source* source : sources) wl_event_source_remove(source);
  wl_display_destroy_clients(display);
  wl_display_destroy(display);
  return 0;
}
