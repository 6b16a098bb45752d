#include "app/plan.h"

#include "app/edition.h"
#include "app/window_id.h"

namespace veltra::app {

namespace {

// Without a display refresh to wait for, the screensaver mode's default pace is a steady 60
// frames a second.
constexpr int ScreensaverFramesPerSecond = 60;

bool wantsScreensaver(const Options& options) {
  return options.windowId || options.root;
}

bool wantsLayers(const Options& options) {
  return options.wallpaper || options.saver;
}

ConsolePlan consolePlan(const Options& options, const Environment& environment) {
  ConsolePlan console;
  // The page shows standard output and is the keyboard: both are the console there.
  console.forceConsole = options.console || environment.onPage;
  // The screensaver mode has no keyboard and never reads standard input.
  console.scriptedKeys = options.frames != 0 || wantsScreensaver(options) || wantsLayers(options);
  console.inputRedirected =
      !console.forceConsole && !console.scriptedKeys && !environment.inputIsTerminal;
  console.outputRedirected = !console.forceConsole && !environment.outputIsTerminal;
  return console;
}

DisplayKind displayKind(const Options& options, const Environment& environment,
                        std::string& reason) {
  if (environment.onPage) return DisplayKind::Page;
  if (options.headless) return DisplayKind::Memory;
  if (wantsScreensaver(options)) return DisplayKind::XWindow;
  // The saver on an X11 desktop is a full-screen window of its own.
  if (options.saver && !environment.waylandDisplay && environment.xDisplay &&
      environment.windowBuilt)
    return DisplayKind::Window;
  if (wantsLayers(options)) return DisplayKind::WaylandLayers;
  if (!environment.windowBuilt) {
    reason = "this build has no window host";
    return DisplayKind::Unavailable;
  }
  if (!environment.displayServerNamed) {
    reason = "no display server named in the environment";
    return DisplayKind::Unavailable;
  }
  return DisplayKind::Window;
}

// Without a window: the terminal when standard input is one; otherwise nothing types, and
// redirected input (when it is not the console) is read by the keyboard service itself.
KeysKind keysWithoutWindow(const Environment& environment) {
  return environment.inputIsTerminal ? KeysKind::Terminal : KeysKind::None;
}

// The window of --window-id; else the daemon's window (XSCREENSAVER_WINDOW), which wins over
// the real root window of --root. Returns the refusal: empty when the window is decided.
std::string screensaverTarget(const Options& options, const Environment& environment,
                              XWindowPlan& target) {
  if (!environment.xWindowBuilt) {
#ifdef _WIN32
    return "--window-id and --root are the X screensaver modes; on Windows the screen saver is "
           "veltra.scr";
#else
    return "built without Xlib: no screensaver mode";
#endif
  }
  if (options.windowId) {
    target.id = *options.windowId;
  } else if (!environment.screensaverWindow.empty()) {
    const auto id = parseWindowId(environment.screensaverWindow);
    if (!id) {
      return "XSCREENSAVER_WINDOW is not an X window id: '" + environment.screensaverWindow + "'";
    }
    target.id = *id;
  } else {
    target.root = true;
  }
  target.everyFrame = !options.unpaced;
  return {};
}

// The layers' mode, or the reason it cannot be had here.
std::string layersTarget(const Options& options, const Environment& environment,
                         LayerPlan& layers) {
  const char* mode = options.saver ? "--saver" : "--wallpaper";
  if (!environment.waylandLayersBuilt) {
    if constexpr (ThisEdition == Edition::Windows)
      return std::string(mode) +
             " draws on a Wayland desktop; on Windows the screen saver is "
             "veltra.scr";
    return std::string("built without libwayland-client: no ") + mode;
  }
  if (!environment.waylandDisplay)
    return std::string(mode) + " draws on a Wayland desktop, and WAYLAND_DISPLAY is not set";
  layers.saver = options.saver;
  layers.output = options.output;
  layers.paced = !options.unpaced && options.fps == 0;
  return {};
}

}  // namespace

Plan planRun(const Options& options, const Environment& environment) {
  Plan plan;
  plan.console = consolePlan(options, environment);
  plan.display = displayKind(options, environment, plan.noWindowReason);
  plan.window.paced = !options.unpaced && options.fps == 0;
  plan.window.scale = options.scale;
  plan.window.fullScreen = options.fullscreen;
  plan.window.keysWithoutWindow = keysWithoutWindow(environment);
  if (environment.waylandDisplay && !environment.videoDriverChosen)
    plan.window.videoDrivers = "wayland,x11";
  plan.framesPerSecond = options.fps;
  plan.screenshot = options.screenshot;
  plan.record = options.record;

  plan.clock = options.clock;
  if (options.frames != 0) {
    plan.keys = KeysKind::Script;
    plan.scriptFrame = options.frames;
    plan.script = options.keys;
  } else if (plan.display == DisplayKind::Window && !options.saver) {
    plan.keys = KeysKind::Window;
  } else if (plan.display == DisplayKind::Page) {
    plan.keys = KeysKind::Page;
  } else if (plan.display == DisplayKind::XWindow || plan.display == DisplayKind::WaylandLayers) {
    plan.keys = KeysKind::None;
  } else {
    plan.keys = keysWithoutWindow(environment);
  }

  // The console's input is read by no one and no key can ever be typed: the animation would
  // poll forever. (Without a window an error's exit prompt ends by itself: see NoKeys.)
  if (plan.display == DisplayKind::Memory && plan.keys == KeysKind::None &&
      !plan.console.inputRedirected) {
    plan.refusal =
        "--headless --console with standard input not a terminal: no key could ever end the "
        "run (give --frames, or leave out --console)";
  }
  plan.explainEmptyInput = plan.display == DisplayKind::Window && plan.console.inputRedirected;

  if (plan.display == DisplayKind::XWindow) {
    plan.refusal = screensaverTarget(options, environment, plan.xWindow);
    if (!options.unpaced && plan.framesPerSecond == 0)
      plan.framesPerSecond = ScreensaverFramesPerSecond;
    plan.interruptIsBreak = false;
  }
  if (plan.display == DisplayKind::Window && options.saver) {
    plan.window.saver = true;
    plan.window.fullScreen = true;
    plan.interruptIsBreak = false;
    plan.explainEmptyInput = false;
    if (!options.output.empty())
      plan.refusal =
          "--output names a Wayland output; without Wayland --saver covers every monitor";
  }
  if (plan.display == DisplayKind::WaylandLayers) {
    plan.refusal = layersTarget(options, environment, plan.layers);
    plan.interruptIsBreak = false;
  }
  if (!options.output.empty() && !wantsLayers(options))
    plan.refusal = "--output names the output of --wallpaper or --saver";
  return plan;
}

}  // namespace veltra::app
