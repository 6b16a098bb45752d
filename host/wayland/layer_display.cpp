/*
 * Draws the program's screen on a layer surface of each chosen Wayland output, as a wallpaper in
 * the background or as a saver on top. connect binds the compositor's globals, openGraphics
 * creates the surfaces, present handles waiting events and then draws on the outputs that are
 * ready, and closeGraphics drops the surfaces but keeps the connection. Events are handled only
 * while connect, openGraphics or present dispatches them, and the handlers reach their state
 * through the listener's data pointer. Once the end has been asked for, the gone flag stays set
 * and nothing more is drawn.
 */
#include "host/wayland/layer_display.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host/saver_input.h"
#include "host/wayland/scaled_frame.h"
#include "host/wayland/shm_buffer.h"
// The protocol names an argument "namespace", a word that C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace veltra::host {

namespace {

// A paced wait looks again this often whether the end was asked for (an output that is off
// sends no frame callbacks).
constexpr int WaitSliceMs = 100;
// At most this many buffers an output: one shown, one the compositor may still read, one drawn.
constexpr std::size_t MaxBuffers = 3;

// Takes the pointer by reference and clears it, so a second call does nothing. dropSurface relies
// on this: it runs when a surface is lost and again in the output's destructor.
template <typename T>
void destroyWith(T*& object, void (*destroy)(T*)) {
  if (object != nullptr) destroy(object);
  object = nullptr;
}

}  // namespace

// A shared-memory buffer and the picture drawn into it. The picture is attached to the buffer's
// pixels, so the two are kept and dropped together.
struct Frame {
  ShmBuffer shm;
  ScaledFrame picture;
};

// One output of the compositor and, while it is shown on, its layer surface.
struct Output {
  LayerDisplay::Connection* owner = nullptr;
  wl_output* output = nullptr;
  // The registry's number for this output; globalRemove gets only this number to tell which output
  // was unplugged.
  std::uint32_t globalName = 0;
  std::string name;
  int scale = 1;
  bool described = false;  // its first `done` has come

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  int width = 0, height = 0;  // in the surface's own units, as configured
  bool configured = false;
  wl_callback* frameCallback = nullptr;
  std::vector<std::unique_ptr<Frame>> frames;  // all of the output's current pixel size
  int framesWidth = 0, framesHeight = 0;
  Screen committed{};  // what the surface shows, for the damage of the next frame
  bool wholeDamage = true;

  // A surface takes a new frame only after its size is known and the compositor has answered the
  // previous frame's callback.
  bool ready() const { return surface != nullptr && configured && frameCallback == nullptr; }

  void dropSurface() {
    // The callback and the layer role go before the surface they belong to, as the protocol wants
    // the role object destroyed first. Without its callback, a late frame event can no longer
    // reach this output.
    destroyWith(frameCallback, wl_callback_destroy);
    destroyWith(layer, zwlr_layer_surface_v1_destroy);
    destroyWith(surface, wl_surface_destroy);
    frames.clear();
    configured = false;
  }

  ~Output() {
    dropSurface();
    if (output != nullptr) wl_output_release(output);
  }
};

struct LayerDisplay::Connection {
  LayerSettings settings;
  // These run inside the event handlers, on the thread that dispatches. onGone is called once at
  // most; onInput may be called for each press, scroll or counted movement until then.
  std::function<void()> onGone, onInput;
  std::function<bool()> stopWaiting;

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wl_seat* seat = nullptr;
  std::uint32_t seatName = 0;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  SaverInput saverInput;
  const void* pointerSurface = nullptr;

  bool shown = false;  // the surfaces are wanted (between openGraphics and closeGraphics)
  bool gone = false;   // the end was asked for: no output left, or no connection

  ~Connection() {
    // The outputs own surfaces and buffers made through the objects below, so they go first, and
    // the connection that carries all the requests closes last. No end is asked for here, as lost
    // is not involved.
    outputs.clear();
    destroyWith(keyboard, wl_keyboard_release);
    destroyWith(pointer, wl_pointer_release);
    destroyWith(seat, wl_seat_release);
    destroyWith(layerShell, zwlr_layer_shell_v1_destroy);
    destroyWith(shm, wl_shm_destroy);
    destroyWith(compositor, wl_compositor_destroy);
    destroyWith(registry, wl_registry_destroy);
    if (display != nullptr) wl_display_disconnect(display);
  }

  bool wanted(const Output& o) const {
    // An empty setting chooses every output; otherwise the name must match exactly.
    return settings.output.empty() || o.name == settings.output;
  }

  // --- The outputs' surfaces ----------------------------------------------------------------

  void showOn(Output& o) {
    o.surface = wl_compositor_create_surface(compositor);
    const auto layer =
        settings.saver ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
    o.layer =
        zwlr_layer_shell_v1_get_layer_surface(layerShell, o.surface, o.output, layer, "veltra");
    zwlr_layer_surface_v1_add_listener(o.layer, &LayerListener, &o);
    // The whole output, whatever panels keep for themselves; size 0: the compositor's choice.
    zwlr_layer_surface_v1_set_anchor(
        o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Size 0 is allowed in both directions only because the surface is anchored to all four edges;
    // the compositor then sends the real size in its configure event.
    zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
    // Only the saver takes the keyboard; a wallpaper must leave the focus with the windows.
    zwlr_layer_surface_v1_set_keyboard_interactivity(o.layer, settings.saver ? 1 : 0);
    // A new surface shows nothing yet, so there is no earlier picture to compare the first frame
    // with.
    o.wholeDamage = true;
    // This commit carries no buffer: it asks for the first configure event, and a buffer may be
    // attached only after that event is acknowledged.
    wl_surface_commit(o.surface);
  }

  // An output's surface is gone; with none left the end is asked for.
  void lost(Output& o) {
    // Cleared while the surface's address is still known, so that no pointer to a destroyed
    // surface is kept.
    if (pointerSurface == o.surface) pointerSurface = nullptr;
    o.dropSurface();
    // Losing a surface matters only while surfaces are wanted, and the end is asked for just once.
    if (gone || !shown) return;
    const bool anyLeft = std::any_of(outputs.begin(), outputs.end(),
                                     [](const auto& p) { return p->surface != nullptr; });
    if (!anyLeft) endNow();
  }

  void endNow() {
    if (gone) return;
    // Set before the call, so that anything onGone leads back to here finds the end already asked
    // for.
    gone = true;
    onGone();
  }

  // Gives a buffer that the compositor is not using, or null when all three are busy or a new one
  // cannot be created. The caller then leaves this frame out.
  Frame* freeFrame(Output& o) {
    // Buffers are measured in pixels: a surface of 1920 by 1080 units at scale 2 needs 3840 by
    // 2160. A new size or scale makes all the old buffers useless, and the next frame must be
    // damaged as a whole.
    const int w = o.width * o.scale, h = o.height * o.scale;
    if (w != o.framesWidth || h != o.framesHeight) {
      o.frames.clear();
      o.framesWidth = w;
      o.framesHeight = h;
      o.wholeDamage = true;
    }
    for (auto& f : o.frames)
      if (!f->shm.busy) return f.get();
    if (o.frames.size() >= MaxBuffers) return nullptr;
    auto f = std::make_unique<Frame>();
    if (!f->shm.create(shm, w, h)) return nullptr;
    f->picture.attach(f->shm.pixels(), w, h, f->shm.stride());
    o.frames.push_back(std::move(f));
    return o.frames.back().get();
  }

  void draw(Output& o, const Screen& screen) {
    Frame* f = freeFrame(o);
    // Nothing has been recorded yet, so a frame left out here does no harm: the next one is still
    // compared with what the surface really shows.
    if (f == nullptr) return;
    f->picture.draw(screen);
    wl_surface_attach(o.surface, f->shm.buffer(), 0, 0);
    // Tells the compositor how many buffer pixels make one surface unit, so that the larger buffer
    // still covers the configured size.
    wl_surface_set_buffer_scale(o.surface, o.scale);
    if (o.wholeDamage) {
      wl_surface_damage_buffer(o.surface, 0, 0, o.framesWidth, o.framesHeight);
      o.wholeDamage = false;
    } else {
      // The comparison is with the screen last committed to this surface, not with the reused
      // buffer's old content, because damage describes how the surface changes. The band is in
      // buffer pixels; an empty one adds no damage, but the commit below still happens and keeps
      // the frame callbacks coming.
      const ChangedBand band = changedBand(o.committed, screen, f->picture.fit());
      if (band.bottom > band.top)
        wl_surface_damage_buffer(o.surface, band.left, band.top, band.right - band.left,
                                 band.bottom - band.top);
    }
    std::memcpy(&o.committed, &screen, sizeof o.committed);
    f->shm.busy = true;
    // The request belongs to the commit that follows, so it must come before it. Until frameDone
    // clears the callback, ready() is false and this output gets no further frame.
    o.frameCallback = wl_surface_frame(o.surface);
    wl_callback_add_listener(o.frameCallback, &FrameListener, &o);
    wl_surface_commit(o.surface);
  }

  // --- Events ---------------------------------------------------------------------------------

  // Reads and handles what the compositor sent, waiting at most timeoutMs for it; false when
  // the connection is broken (then the end has been asked for).
  bool dispatch(int timeoutMs) {
    // libwayland refuses to prepare a read while events are still queued, so the queue is emptied
    // until it agrees. After that, each path must either read the events or cancel the read.
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return broken();
    }
    // EAGAIN means only that the socket is full for now; the unsent requests stay queued for a
    // later flush.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return broken();
    }
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    const int n = poll(&fd, 1, timeoutMs);
    if (n > 0) {
      if (wl_display_read_events(display) < 0) return broken();
    } else {
      // A timeout and a wait cut short by a signal both end here. Neither is an error: the caller
      // sees true and decides whether to wait again.
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) return broken();
    return true;
  }

  // The connection is lost: said once, as the X11 display says it of its server.
  bool broken() {
    // Tested before endNow, which sets the flag; afterwards the message would never appear.
    if (!gone) std::fputs("veltra: the Wayland compositor went away\n", stderr);
    endNow();
    return false;
  }

  bool anyReady() const {
    return std::any_of(outputs.begin(), outputs.end(), [](const auto& o) { return o->ready(); });
  }

  static Connection& of(void* data) { return *static_cast<Connection*>(data); }
  static Output& outputOf(void* data) { return *static_cast<Output*>(data); }

  // The registry.
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    Connection& c = of(data);
    const auto bind = [&](const wl_interface* type, std::uint32_t highest) {
      // Binds no higher version than the compositor offers, nor than the code here is written for:
      // a newer version could send events for which the listener tables have no entry.
      return wl_registry_bind(registry, name, type, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
      c.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      c.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
      c.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
      auto o = std::make_unique<Output>();
      o->owner = &c;
      o->globalName = name;
      o->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
      // The listener keeps the output's bare address. It stays valid as the vector grows, because
      // the vector holds pointers and the outputs themselves do not move.
      wl_output_add_listener(o->output, &OutputListener, o.get());
      c.outputs.push_back(std::move(o));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && c.settings.saver &&
               c.seat == nullptr) {
      c.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
      c.seatName = name;
      wl_seat_add_listener(c.seat, &SeatListener, &c);
    }
  }

  static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    Connection& c = of(data);
    const auto it = std::find_if(c.outputs.begin(), c.outputs.end(),
                                 [&](const auto& o) { return o->globalName == name; });
    if (it == c.outputs.end()) return;
    // Taken out of the list first, so that lost counts only the outputs that remain, but kept
    // alive until this function returns, since lost still uses it.
    std::unique_ptr<Output> o = std::move(*it);
    c.outputs.erase(it);
    if (o->surface != nullptr) c.lost(*o);
  }

  static constexpr wl_registry_listener RegistryListener = {global, globalRemove};

  // An output's description.
  static void geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t) {}
  static void mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
  static void outputDone(void* data, wl_output*) {
    Output& o = outputOf(data);
    o.described = true;
    Connection& c = *o.owner;
    // An output plugged in while shown gets its surface too.
    if (c.shown && !c.gone && o.surface == nullptr && c.wanted(o)) c.showOn(o);
  }
  static void outputScale(void* data, wl_output*, std::int32_t factor) {
    outputOf(data).scale = std::max(1, factor);
  }
  static void outputName(void* data, wl_output*, const char* name) { outputOf(data).name = name; }
  static void outputDescription(void*, wl_output*, const char*) {}

  static constexpr wl_output_listener OutputListener = {geometry,    mode,       outputDone,
                                                        outputScale, outputName, outputDescription};

  // A layer surface.
  static void configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                        std::uint32_t width, std::uint32_t height) {
    Output& o = outputOf(data);
    // The acknowledgement counts for the next commit, which draw makes with a buffer of the new
    // size.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    o.width = static_cast<int>(width);
    o.height = static_cast<int>(height);
    // A size of 0 leaves nothing to draw, so the output stays unready until a usable size comes.
    o.configured = o.width > 0 && o.height > 0;
  }
  static void closed(void* data, zwlr_layer_surface_v1*) {
    Output& o = outputOf(data);
    o.owner->lost(o);
  }

  static constexpr zwlr_layer_surface_v1_listener LayerListener = {configure, closed};

  // The compositor's word that it is time for an output's next frame.
  static void frameDone(void* data, wl_callback*, std::uint32_t) {
    Output& o = outputOf(data);
    // Clearing the callback is what makes the output ready again and ends the wait in present.
    destroyWith(o.frameCallback, wl_callback_destroy);
  }

  static constexpr wl_callback_listener FrameListener = {frameDone};

  // The seat, for the saver: its keyboard and its pointer.
  static void capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    Connection& c = of(data);
    // The event comes again when devices change; the test for null keeps a keyboard or pointer
    // already taken from being taken twice.
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && c.keyboard == nullptr) {
      c.keyboard = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(c.keyboard, &KeyboardListener, &c);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) != 0 && c.pointer == nullptr) {
      c.pointer = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(c.pointer, &PointerListener, &c);
    }
  }
  static void seatNamed(void*, wl_seat*, const char*) {}

  static constexpr wl_seat_listener SeatListener = {capabilities, seatNamed};

  // The keymap is not needed: any key ends the saver.
  static void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    // The descriptor was handed over with the event and is this process's to close; otherwise each
    // keymap would leave one open.
    close(fd);
  }
  static void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t state) {
    // Only a press counts, so letting go of a key held since before the saver came up does not end
    // it.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) of(data).input();
  }
  static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t, std::uint32_t) {}
  static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

  static constexpr wl_keyboard_listener KeyboardListener = {keymap, keyboardEnter, keyboardLeave,
                                                            key,    modifiers,     repeatInfo};

  // The pointer's cursor is hidden over the saver.
  static void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial,
                           wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    Connection& c = of(data);
    // A null surface hides the cursor. The request needs the serial of this enter event, so it is
    // repeated each time the pointer enters.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    // Coordinates are relative to the surface entered, so it is set before the position is passed
    // on: the same numbers on another output mean another place.
    c.pointerSurface = surface;
    c.pointerAt(x, y);
  }
  static void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
  static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    of(data).pointerAt(x, y);
  }
  static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) of(data).input();
  }
  static void axis(void* data, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
    of(data).input();
  }
  static void pointerFrame(void*, wl_pointer*) {}
  static void axisSource(void*, wl_pointer*, std::uint32_t) {}
  static void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static void axisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

  static constexpr wl_pointer_listener PointerListener = {
      pointerEnter, pointerLeave, motion,   button,       axis,
      pointerFrame, axisSource,   axisStop, axisDiscrete, axisValue120};

  void pointerAt(wl_fixed_t x, wl_fixed_t y) {
    if (saverInput.pointerAt(pointerSurface, wl_fixed_to_double(x), wl_fixed_to_double(y))) input();
  }

  void input() {
    if (!gone) onInput();
  }
};

LayerDisplay::LayerDisplay(LayerSettings settings, std::function<void()> onGone,
                           std::function<void()> onInput, std::function<bool()> stopWaiting)
    : c_(std::make_unique<Connection>()) {
  c_->settings = std::move(settings);
  c_->onGone = std::move(onGone);
  c_->onInput = std::move(onInput);
  c_->stopWaiting = std::move(stopWaiting);
}

// Defined here because Connection is a complete type only in this file, and destroying the pointer
// to it needs that.
LayerDisplay::~LayerDisplay() = default;

// On failure the error text is set and false returned; whatever was already bound stays in the
// connection until its destructor releases it.
bool LayerDisplay::connect(std::string& error) {
  Connection& c = *c_;
  c.display = wl_display_connect(nullptr);
  if (c.display == nullptr) {
    error = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
    return false;
  }
  c.registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(c.registry, &Connection::RegistryListener, &c);
  // The globals, then the outputs' descriptions (names and scales).
  if (wl_display_roundtrip(c.display) < 0 || wl_display_roundtrip(c.display) < 0) {
    error = "the Wayland compositor closed the connection";
    return false;
  }
  const char* mode = c.settings.saver ? "--saver" : "--wallpaper";
  if (c.layerShell == nullptr) {
    error = std::string("the compositor has no layer shell (zwlr_layer_shell_v1), which ") + mode +
            " needs: sway, Hyprland, KDE Plasma and the other wlroots compositors have it";
    return false;
  }
  if (c.compositor == nullptr || c.shm == nullptr) {
    error = "the compositor offers no shared-memory surfaces (wl_compositor, wl_shm)";
    return false;
  }
  if (c.outputs.empty()) {
    error = "the compositor has no output to draw on";
    return false;
  }
  if (!c.settings.output.empty() && std::none_of(c.outputs.begin(), c.outputs.end(),
                                                 [&](const auto& o) { return c.wanted(*o); })) {
    std::string names;
    // Joins the names for the message: two outputs DP-1 and DP-2 give "DP-1, DP-2".
    for (const auto& o : c.outputs) names += (names.empty() ? "" : ", ") + o->name;
    error = "--output " + c.settings.output +
            ": the compositor has no output of that name (it has " + names + ")";
    return false;
  }
  return true;
}

bool LayerDisplay::openGraphics() {
  Connection& c = *c_;
  if (c.shown) return true;
  // Set before any event is handled, so that a surface closed during the round trip below already
  // counts as lost.
  c.shown = true;
  for (auto& o : c.outputs)
    if (c.wanted(*o)) c.showOn(*o);
  // Each surface's first configure (its size) before the first frame.
  if (wl_display_roundtrip(c.display) < 0) c.broken();
  return true;
}

void LayerDisplay::present(const Screen& screen, Moment moment) {
  Connection& c = *c_;
  if (!c.shown || c.gone) return;
  // Takes in, without waiting, the sizes, closed surfaces and frame callbacks that have arrived,
  // so that readiness is judged on the latest state.
  if (!c.dispatch(0)) return;
  if (c.settings.paced && moment == Moment::Frame) {
    // One ready output is enough, so the fastest sets the pace: with one at 60 Hz and one at 144
    // Hz, the slower simply misses some frames. Waiting for all would let an output that is off
    // hold up the others.
    while (!c.anyReady() && !c.gone && !c.stopWaiting()) {
      if (!c.dispatch(WaitSliceMs)) return;
    }
  }
  for (auto& o : c.outputs)
    if (o->ready()) c.draw(*o, screen);
  // Requests are only queued until they are flushed; without this the frame might not leave before
  // the next call.
  if (wl_display_flush(c.display) < 0 && errno != EAGAIN) c.broken();
}

void LayerDisplay::closeGraphics(const Screen&) {
  Connection& c = *c_;
  if (!c.shown) return;
  c.shown = false;
  // Dropped directly and not through lost, since closing the graphics on purpose must not ask for
  // the end.
  for (auto& o : c.outputs) o->dropSurface();
  // Sends the destruction now, so that the surfaces vanish even if no further call follows.
  if (!c.gone) wl_display_flush(c.display);
}

}  // namespace veltra::host
