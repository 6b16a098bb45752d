// bare_compositor SOCKET: a Wayland compositor that offers only surfaces and shared memory
// (wl_compositor, wl_shm) on the socket SOCKET of XDG_RUNTIME_DIR, as GNOME's does without a
// layer shell: for the refusals of --wallpaper and --saver. Prints "ready" once clients can
// connect; ends on SIGTERM or SIGINT.
#include <wayland-server.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

void bindCompositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  // No request of the surfaces is served: a client that asks for more than the globals is out
  // of this compositor's scope.
  wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
}

int stop(int, void* data) {
  wl_display_terminate(static_cast<wl_display*>(data));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_compositor SOCKET\n");
    return 2;
  }
  wl_display* display = wl_display_create();
  if (wl_display_add_socket(display, argv[1]) != 0) {
    std::fprintf(stderr, "bare_compositor: cannot make the socket %s\n", argv[1]);
    return 2;
  }
  wl_global_create(display, &wl_compositor_interface, 4, nullptr, bindCompositor);
  wl_display_init_shm(display);
  wl_event_loop* loop = wl_display_get_event_loop(display);
  wl_event_source* term = wl_event_loop_add_signal(loop, SIGTERM, stop, display);
  wl_event_source* interrupt = wl_event_loop_add_signal(loop, SIGINT, stop, display);
  std::printf("ready\n");
  std::fflush(stdout);
  wl_display_run(display);
  wl_event_source_remove(term);
  wl_event_source_remove(interrupt);
  wl_display_destroy(display);
  return 0;
}
