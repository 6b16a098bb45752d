#include "app/plan.h"

namespace veltra::app {

namespace {

ConsolePlan consolePlan(const Options& options, const Environment& environment) {
  ConsolePlan console;
  console.forceConsole = options.console;
  console.scriptedKeys = options.frames != 0;
  console.inputRedirected =
      !console.forceConsole && !console.scriptedKeys && !environment.inputIsTerminal;
  console.outputRedirected = !console.forceConsole && !environment.outputIsTerminal;
  return console;
}

DisplayKind displayKind(const Options& options, const Environment& environment,
                        std::string& reason) {
  if (options.headless) return DisplayKind::Memory;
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

}  // namespace

Plan planRun(const Options& options, const Environment& environment) {
  Plan plan;
  plan.console = consolePlan(options, environment);
  plan.display = displayKind(options, environment, plan.noWindowReason);
  plan.window.paced = !options.unpaced && options.fps == 0;
  plan.window.scale = options.scale;
  plan.window.fullScreen = options.fullscreen;
  plan.window.keysWithoutWindow = keysWithoutWindow(environment);
  plan.framesPerSecond = options.fps;
  plan.screenshot = options.screenshot;
  plan.record = options.record;

  plan.clock = options.clock;
  if (options.frames != 0) {
    plan.keys = KeysKind::Script;
    plan.scriptFrame = options.frames;
    plan.script = options.keys;
  } else if (plan.display == DisplayKind::Window) {
    plan.keys = KeysKind::Window;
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
  return plan;
}

}  // namespace veltra::app
