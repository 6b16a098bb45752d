#include "app/session.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "animation/program.h"
#include "app/screensaver_session.h"
#include "app/window_session.h"
#include "host/capture_display.h"
#include "host/clocks.h"
#include "host/gif_recorder.h"
#include "host/posix_console.h"
#include "host/printer.h"
#include "host/scripted_keys.h"
#include "host/signals.h"
#include "host/terminal_keys.h"
#include "host/thread_delay.h"
#include "runtime/runtime.h"

namespace veltra::app {

namespace {

// No keys ever: the headless run without a script and with the console on a terminal.
class NoKeys final : public host::KeySource {
 public:
  bool takeKey(host::KeyRecord&) override { return false; }
  host::KeyRecord waitForKey() override { endProgram(); }
  void discardAll() override {}
};

std::vector<const char*> environmentOf(char** environment) {
  std::vector<const char*> entries;
  for (char** e = environment; e && *e; ++e) entries.push_back(*e);
  return entries;
}

}  // namespace

int runSession(const Options& options, char** environment) {
  if (wantsScreensaver(options)) return runScreensaverSession(options, environment);
  // The run time outlives the signal handling that acts on it; the signals are taken over
  // before any other thread starts.
  auto rt = std::make_unique<Runtime>();
  host::SignalHandling signals;
  host::PosixConsole console(options.console, options.frames != 0);
  host::LocalClock localClock;
  std::unique_ptr<host::FixedClock> fixedClock;
  if (options.clock) fixedClock = std::make_unique<host::FixedClock>(*options.clock);

  Presentation presentation(options, *rt, console.inputIsTerminal());
  host::CaptureDisplay display(presentation.display());
  display.screenshotPath = options.screenshot;
  std::unique_ptr<host::GifRecorder> recorder;
  if (!options.record.empty()) {
    recorder = std::make_unique<host::GifRecorder>(options.record);
    display.recorder = recorder.get();
  }

  std::unique_ptr<host::ScriptedKeys> scripted;
  NoKeys noKeys;
  host::KeySource* keys = &noKeys;
  if (options.frames != 0) {
    scripted = std::make_unique<host::ScriptedKeys>(options.frames, options.keys);
    display.onFrame = [s = scripted.get()](std::uint64_t n) { s->frameDone(n); };
    keys = scripted.get();
  }
  // With no window to take the keys, and standard input a terminal, keys come from the
  // terminal (raw mode until the end). Redirected input is read by the keyboard service itself.
  std::unique_ptr<host::TerminalKeys> terminalKeys;
  if (!scripted && options.headless && console.inputIsTerminal()) {
    terminalKeys = std::make_unique<host::TerminalKeys>(rt->keyboard);
    keys = &terminalKeys->buffer();
  }
  if (host::KeySource* windowKeys = presentation.windowKeys()) keys = windowKeys;
  host::DevicePrinter printer(host::printerPathFromEnvironment(environment));

  rt->host.display = &display;
  rt->host.keys = keys;
  rt->host.console = &console;
  rt->host.clock = fixedClock ? static_cast<host::Clock*>(fixedClock.get()) : &localClock;
  rt->host.printer = &printer;
  host::ThreadDelay delay;
  rt->host.delay = &delay;
  signals.attach(*rt);

  auto program = std::make_unique<ProgramState>();
  const std::vector<const char*> env = environmentOf(environment);
  const int code = presentation.run(
      [&] { return runToEnd(*rt, env, [&](Runtime& r) { runProgram(r, *program); }); });
  signals.detach();
  if (display.failed) {
    std::fprintf(stderr, "veltra: a capture file could not be written\n");
    return 1;
  }
  return code;
}

}  // namespace veltra::app
