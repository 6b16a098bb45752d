// The wiring as a plan: which display, which keyboard, which console, what pacing and which
// captures a run gets, decided from the options and the facts of the environment alone. The
// decision is a pure function, tested row by row; app/host_builder.h makes the objects of a
// plan, and adding a kind of display is one value below and one case there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace veltra::app {

// What the session found out about the process's surroundings before anything ran.
struct Environment {
  bool windowBuilt = false;         // this binary has the window host
  bool displayServerNamed = false;  // DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER or XDG_RUNTIME_DIR
  bool inputIsTerminal = false;     // descriptor 0
  bool outputIsTerminal = false;    // descriptor 1
  bool xWindowBuilt = false;        // this binary has the X window host (the screensaver mode)
  std::string screensaverWindow;    // XSCREENSAVER_WINDOW as set; empty when unset or empty
  bool onPage = false;              // this is the web edition: the page is the only host
};

enum class DisplayKind : std::uint8_t {
  Memory,       // --headless: the screen lives in the run time's record only
  Window,       // a window of its own, on the main thread
  XWindow,      // an X window that another program made, or the root window: the screensaver
                // mode (--window-id, --root), drawn on the program thread
  Unavailable,  // no window can be had here: the switch to graphics mode fails
  Page,         // the web edition's canvas, which is also the console
};

enum class KeysKind : std::uint8_t {
  None,      // no keyboard: no key is ever typed, polls find none and a wait ends the program
             // (the screensaver mode; and redirected input as the keyboard, which the keyboard
             // service reads itself)
  Script,    // --frames and --keys
  Terminal,  // standard input, a terminal, in raw mode
  Window,    // the window's keyboard
  Page,      // the page's keyboard
};

// DisplayKind::Window, and (paced alone) DisplayKind::Page.
struct WindowPlan {
  bool paced = true;  // a frame waits for the display's refresh (not --unpaced, not --fps)
  int scale = 0;      // 0: the largest that fits
  bool fullScreen = false;
  // Where the keys come from when the window cannot be had after all (no server answers).
  KeysKind keysWithoutWindow = KeysKind::None;
};

// DisplayKind::XWindow: the window handed over, and how often it is drawn.
struct XWindowPlan {
  bool root = false;       // the root window of the default screen
  unsigned long id = 0;    // else the window of this id
  bool everyFrame = true;  // every frame is shown (paced in front); else at most 60 a second
};

// The DOS standard handles: descriptors 0 and 1, counted as the console when they are
// terminals, with --console, and (input only) when a script types the keys.
struct ConsolePlan {
  bool forceConsole = false;  // --console
  bool scriptedKeys = false;  // standard input is never read: a script types the keys, or
                              // there is no keyboard at all (the screensaver mode)
  bool inputRedirected = false;
  bool outputRedirected = false;
};

struct Plan {
  // Not empty: the run is refused (exit status 2) for this reason, one line without the
  // program's name; nothing else of the plan counts then.
  std::string refusal;

  DisplayKind display = DisplayKind::Memory;
  std::string noWindowReason;  // DisplayKind::Unavailable: why
  WindowPlan window;
  XWindowPlan xWindow;
  KeysKind keys = KeysKind::None;
  std::uint64_t scriptFrame = 0;        // KeysKind::Script: typed after this frame
  std::vector<host::KeyRecord> script;  // KeysKind::Script: the keys typed
  ConsolePlan console;
  std::optional<host::TimeOfDay> clock;  // --clock: the time the clock reads; else local time
  // At most this many frames a second (--fps; in the screensaver mode 60 unless --unpaced,
  // there being no display refresh to wait for); 0: no limit.
  int framesPerSecond = 0;
  std::string screenshot;  // empty: none
  std::string record;      // empty: none
  // A windowed run whose keyboard is redirected input: when that input is empty, the run ends
  // at its first poll, and the user is told how to type in the window instead.
  bool explainEmptyInput = false;
  // SIGINT is a break request, as Ctrl+Break; false: it ends the program in order, as SIGTERM
  // does (no keyboard and no console, where a break's exit prompt could never be answered).
  bool interruptIsBreak = true;
};

Plan planRun(const Options& options, const Environment& environment);

}  // namespace veltra::app
