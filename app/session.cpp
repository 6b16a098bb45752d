#include "app/session.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "animation/program.h"
#include "app/host_builder.h"
#include "app/plan.h"
#ifdef _WIN32
#include "host/windows/console_control.h"
#include "host/windows/standard_handles.h"
#else
#include <unistd.h>

#include "host/posix/signals.h"
#endif
#include "runtime/runtime.h"

namespace veltra::app {

namespace {

bool setAndNotEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

#ifdef _WIN32
// The console's control events stand in for the signals.
using SignalHandling = host::ConsoleControl;

// Windows always has its desktop to open a window on.
bool displayServerNamed() {
  return true;
}

bool inputIsTerminal() {
  return host::standardInputIsConsole();
}

bool outputIsTerminal() {
  return host::standardOutputIsConsole();
}
#else
using host::SignalHandling;

bool inputIsTerminal() {
  return isatty(0) == 1;
}

bool outputIsTerminal() {
  return isatty(1) == 1;
}

// Without any trace of a display server in the environment there is none to find: no window
// is tried then, so that the display libraries print nothing about the missing server.
bool displayServerNamed() {
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    if (setAndNotEmpty(name)) return true;
  }
  return false;
}
#endif

Environment observeEnvironment() {
  Environment environment;
#if VELTRA_WITH_SDL
  environment.windowBuilt = true;
#endif
#if VELTRA_WITH_X11_WINDOW
  environment.xWindowBuilt = true;
#endif
#if VELTRA_WITH_WAYLAND_LAYERS
  environment.waylandLayersBuilt = true;
#endif
  environment.displayServerNamed = displayServerNamed();
  environment.waylandDisplay = setAndNotEmpty("WAYLAND_DISPLAY");
  environment.videoDriverChosen = setAndNotEmpty("SDL_VIDEODRIVER");
  environment.xDisplay = setAndNotEmpty("DISPLAY");
  if (const char* window = std::getenv("XSCREENSAVER_WINDOW"))
    environment.screensaverWindow = window;
  environment.inputIsTerminal = inputIsTerminal();
  environment.outputIsTerminal = outputIsTerminal();
  return environment;
}

std::vector<const char*> environmentOf(char** environment) {
  std::vector<const char*> entries;
  for (char** e = environment; e && *e; ++e) entries.push_back(*e);
  return entries;
}

}  // namespace

int runSession(const Options& options, char** environment) {
  const Plan plan = planRun(options, observeEnvironment());
  if (!plan.refusal.empty()) {
    std::fprintf(stderr, "veltra: %s\n", plan.refusal.c_str());
    return 2;
  }
  // The run time outlives the signal handling that acts on it; the signals are taken over
  // before any other thread starts.
  auto rt = std::make_unique<Runtime>();
  SignalHandling signals(plan.interruptIsBreak);
  BuiltHost host(plan, *rt, environment);
  if (!host.failure().empty()) {
    // Nothing was drawn.
    std::fprintf(stderr, "veltra: %s\n", host.failure().c_str());
    return 2;
  }
  signals.attach(*rt);

  auto program = std::make_unique<ProgramState>();
  const std::vector<const char*> env = environmentOf(environment);
  const int code =
      host.run([&] { return runToEnd(*rt, env, [&](Runtime& r) { runProgram(r, *program); }); });
  signals.detach();
  if (plan.explainEmptyInput && host.inputEmptyAtFirstRead() && !rt->lifetime.endRequested) {
    std::fputs(
        "veltra: standard input was empty, and being no terminal it is the keyboard, so the "
        "run ended at its first look for a key; start it with --console to type in the window\n",
        stderr);
  }
  if (host.captureFailed()) {
    // The capture display has said which file and why.
    return 1;
  }
  return code;
}

}  // namespace veltra::app
