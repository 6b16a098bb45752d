// virtual_keyboard KEY...: types keys into the focused Wayland window through the compositor's
// virtual keyboard (zwp_virtual_keyboard_v1), with an ordinary xkb keymap (evdev rules, pc105,
// us), so that a client sees the evdev codes and keysyms of a real keyboard. A KEY is a name
// (esc, slash, pause, q, space, return, numlock, scrolllock, f1) with modifiers before it
// (shift+, ctrl+, alt+): shift+slash types "?", ctrl+pause is Ctrl+Break. Each key is pressed
// and released, its modifiers around it. Exit 0 once the compositor has them all; 2 when it
// cannot (no compositor, no virtual keyboard, an unknown name).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Name {
  const char* name;
  std::uint32_t code;  // evdev
};
constexpr Name Keys[] = {{"esc", 1},    {"slash", 53},  {"pause", 119},  {"q", 16},
                         {"space", 57}, {"return", 28}, {"numlock", 69}, {"scrolllock", 70},
                         {"f1", 59},    {"shift", 42},  {"ctrl", 29},    {"alt", 56}};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "virtual_keyboard: %s\n", message.c_str());
  std::exit(2);
}

std::uint32_t codeOf(const std::string& name) {
  for (const Name& k : Keys)
    if (name == k.name) return k.code;
  fail("no key named '" + name + "'");
}

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& g = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && g.seat == nullptr)
    g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    g.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener RegistryListener = {global, globalRemove};

std::uint32_t milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

class Typist {
 public:
  Typist(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
      : keyboard_(keyboard), state_(xkb_state_new(keymap)) {}
  ~Typist() { xkb_state_unref(state_); }

  void key(std::uint32_t code, bool down) {
    zwp_virtual_keyboard_v1_key(
        keyboard_, milliseconds(), code,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb's key codes are evdev's plus 8.
    xkb_state_update_key(state_, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
  }

 private:
  zwp_virtual_keyboard_v1* keyboard_;
  xkb_state* state_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<std::uint32_t>> chords;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::uint32_t> chord;
    std::string text = argv[i];
    for (std::size_t plus; (plus = text.find('+')) != std::string::npos;) {
      chord.push_back(codeOf(text.substr(0, plus)));
      text.erase(0, plus + 1);
    }
    chord.push_back(codeOf(text));
    chords.push_back(chord);
  }

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) fail("no Wayland compositor");
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &g);
  wl_display_roundtrip(display);
  if (g.seat == nullptr || g.manager == nullptr) fail("the compositor has no virtual keyboard");

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) fail("no xkb keymap for evdev, pc105, us");
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const std::size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) fail("no keymap file");
  std::free(text);

  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.manager, g.seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  close(fd);
  wl_display_roundtrip(display);
  {
    Typist typist(keyboard, keymap);
    for (const auto& chord : chords) {
      for (const std::uint32_t code : chord) typist.key(code, true);
      for (auto it = chord.rbegin(); it != chord.rend(); ++it) typist.key(*it, false);
      wl_display_roundtrip(display);
    }
  }
  zwp_virtual_keyboard_v1_destroy(keyboard);
  const int status = wl_display_roundtrip(display) < 0 ? 2 : 0;
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return status;
}
