// The web edition's entry, its app: one run of the program on the page, from its URL parameters
// to its end. The page calls veltra_run for each run (the first, and each "run again").
#include <emscripten.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/program.h"
#include "app/options.h"
#include "host/scripted_keys.h"
#include "host/time/clocks.h"
#include "host/web/page.h"
#include "host/web/web_display.h"
#include "host/web/web_keys.h"
#include "host/web/web_parameters.h"
#include "host/web/web_services.h"
#include "runtime/runtime.h"

namespace veltra::host::web {

namespace {

// What runs whenever the browser has had its turn, during a run: also from inside the waits
// of the C++ library (the pause at a line check), which sleep through emscripten_thread_sleep.
std::function<void()>* afterYieldOfRun = nullptr;

Modifiers modifiersOf(std::uint32_t flags) {
  Modifiers mods;
  mods.shift = (flags & KeyShift) != 0;
  mods.ctrl = (flags & KeyCtrl) != 0;
  mods.alt = (flags & KeyAlt) != 0;
  mods.capsLock = (flags & KeyCapsLock) != 0;
  mods.numLock = (flags & KeyNumLock) != 0;
  return mods;
}

// The page's key events so far, through the PC keyboard; dropped when keys come from a script.
void takeKeyEvents(WebKeyboard* keyboard) {
  char code[32];
  char32_t character = 0;
  std::uint32_t flags = 0;
  while (pageTakeKeyEvent(code, sizeof code, character, flags)) {
    if (keyboard == nullptr) continue;
    if ((flags & KeyPress) != 0)
      keyboard->keyDown(code, character, modifiersOf(flags));
    else
      keyboard->keyUp(code, modifiersOf(flags));
  }
}

std::vector<const char*> pointersOf(const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  return pointers;
}

int runOnPage(const app::Options& options, const std::vector<std::string>& environment) {
  auto rt = std::make_unique<Runtime>();
  const bool pageKeysUsed = options.frames == 0;
  std::unique_ptr<WebKeyboard> keyboard;
  std::function<void()> afterYield = [&] { takeKeyEvents(keyboard.get()); };
  WebKeys pageKeys(afterYield);
  if (pageKeysUsed) keyboard = std::make_unique<WebKeyboard>(rt->keyboard, pageKeys.buffer());
  takeKeyEvents(nullptr);  // keys typed before the run are not the program's

  WebDisplay display(Pacing{options.unpaced, options.fps}, afterYield);
  std::unique_ptr<ScriptedKeys> scripted;
  if (!pageKeysUsed) {
    scripted = std::make_unique<ScriptedKeys>(options.frames, options.keys);
    display.onFrame = [s = scripted.get()](std::uint64_t n) { s->frameDone(n); };
  }
  WebConsole console;
  WebClock pageClock;
  std::unique_ptr<FixedClock> fixedClock;
  if (options.clock) fixedClock = std::make_unique<FixedClock>(*options.clock);
  WebPrinter printer;
  WebDelay delay(afterYield);

  rt->host.display = &display;
  rt->host.keys = scripted ? static_cast<KeySource*>(scripted.get()) : &pageKeys;
  rt->host.console = &console;
  rt->host.clock = fixedClock ? static_cast<Clock*>(fixedClock.get()) : &pageClock;
  rt->host.printer = &printer;
  rt->host.delay = &delay;

  afterYieldOfRun = &afterYield;
  auto program = std::make_unique<ProgramState>();
  const std::vector<const char*> env = pointersOf(environment);
  const int code = runToEnd(*rt, env, [&](Runtime& r) { runProgram(r, *program); });
  afterYieldOfRun = nullptr;
  return code;
}

}  // namespace

}  // namespace veltra::host::web

using namespace veltra::host::web;

// One run with the page's parameters (splitParameters' form); the exit code, or 2 when the
// parameters were refused (the page has been told why).
extern "C" EMSCRIPTEN_KEEPALIVE int veltra_run(const char* packed, int length) {
  std::string error;
  const auto arguments = argumentsOfParameters(
      splitParameters(std::string_view(packed, static_cast<std::size_t>(length))), error);
  if (!arguments) {
    pageRefuse(error.c_str());
    return 2;
  }
  std::vector<const char*> argv{"veltra"};
  for (const std::string& a : arguments->arguments) argv.push_back(a.c_str());
  const auto options = veltra::app::parseOptions(static_cast<int>(argv.size()), argv.data(), error);
  if (!options) {
    pageRefuse(parameterMessage(error).c_str());
    return 2;
  }
  return runOnPage(*options, arguments->environment);
}

// The C++ library's waits sleep here (nanosleep); on the page a sleep gives the browser its
// turn, so that key events reach the keyboard hook while the program is held. The link wraps
// the library's own sleep with this one.
extern "C" void __wrap_emscripten_thread_sleep(double milliseconds) {
  pageSleep(milliseconds);
  if (afterYieldOfRun != nullptr) (*afterYieldOfRun)();
}
