// virtual_input [WORD...]: a keyboard and a mouse for tests under a Wayland compositor. Keys go
// to the focused window through the compositor's virtual keyboard (zwp_virtual_keyboard_v1),
// with an ordinary xkb keymap (evdev rules, pc105, us), so that a client sees the evdev codes
// and keysyms of a real keyboard; the mouse is the compositor's virtual pointer
// (zwlr_virtual_pointer_v1). Without arguments it reads lines of WORDs from standard input and
// answers each with "done" once the compositor has them all, until the end of input: devices
// that stay plugged in, so that the seat has a keyboard and a pointer before the client under
// test starts (a seat without them gives its clients none, and a device plugged in for a
// moment reaches them late).
//
// A WORD is `move:DX,DY` (the pointer moved by DX, DY), `click` (the left button pressed and
// released) or a key: a name
// (esc, slash, pause, q, space, return, numlock, scrolllock, f1) with modifiers before it
// (shift+, ctrl+, alt+): shift+slash types "?", ctrl+pause is Ctrl+Break. Each key is pressed
// and released, its modifiers around it. Exit 0 once the compositor has them all; 2 when it
// cannot (no compositor, no virtual devices, an unknown word).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Name {
  const char* name;
  std::uint32_t code;  // evdev
};
constexpr Name Keys[] = {{"esc", 1},    {"slash", 53},  {"pause", 119},  {"q", 16},
                         {"space", 57}, {"return", 28}, {"numlock", 69}, {"scrolllock", 70},
                         {"f1", 59},    {"shift", 42},  {"ctrl", 29},    {"alt", 56}};

constexpr std::uint32_t LeftButton = 0x110;  // evdev's BTN_LEFT

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "virtual_input: %s\n", message.c_str());
  std::exit(2);
}

std::uint32_t codeOf(const std::string& name) {
  for (const Name& k : Keys)
    if (name == k.name) return k.code;
  fail("no key named '" + name + "'");
}

// "shift+slash" as its evdev codes, the modifiers first.
std::vector<std::uint32_t> chordOf(std::string text) {
  std::vector<std::uint32_t> chord;
  for (std::size_t plus; (plus = text.find('+')) != std::string::npos;) {
    chord.push_back(codeOf(text.substr(0, plus)));
    text.erase(0, plus + 1);
  }
  chord.push_back(codeOf(text));
  return chord;
}

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& g = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && g.seat == nullptr)
    g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    g.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    g.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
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
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) fail("no Wayland compositor");
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &g);
  wl_display_roundtrip(display);
  if (g.seat == nullptr || g.manager == nullptr || g.pointers == nullptr)
    fail("the compositor has no virtual keyboard or pointer");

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
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
  wl_display_roundtrip(display);
  {
    Typist typist(keyboard, keymap);
    const auto act = [&](const std::string& word) {
      int dx = 0, dy = 0;
      if (std::sscanf(word.c_str(), "move:%d,%d", &dx, &dy) == 2) {
        zwlr_virtual_pointer_v1_motion(pointer, milliseconds(), wl_fixed_from_int(dx),
                                       wl_fixed_from_int(dy));
        zwlr_virtual_pointer_v1_frame(pointer);
      } else if (word == "click") {
        for (const auto state :
             {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
          zwlr_virtual_pointer_v1_button(pointer, milliseconds(), LeftButton, state);
          zwlr_virtual_pointer_v1_frame(pointer);
        }
      } else {
        const std::vector<std::uint32_t> chord = chordOf(word);
        for (const std::uint32_t code : chord) typist.key(code, true);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it) typist.key(*it, false);
      }
      wl_display_roundtrip(display);
    };
    for (int i = 1; i < argc; ++i) act(argv[i]);
    if (argc == 1) {
      for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word;) act(word);
        std::cout << "done" << std::endl;
      }
    }
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  const int status = wl_display_roundtrip(display) < 0 ? 2 : 0;
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return status;
}
