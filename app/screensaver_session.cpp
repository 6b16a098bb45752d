#include "app/screensaver_session.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/program.h"
#include "host/capture_display.h"
#include "host/clocks.h"
#include "host/frame_rate_limit.h"
#include "host/gif_recorder.h"
#include "host/posix_console.h"
#include "host/printer.h"
#include "host/scripted_keys.h"
#include "host/signals.h"
#include "host/thread_delay.h"
#include "runtime/runtime.h"
#if VELTRA_WITH_X11_WINDOW
#include "host/x11_window_display.h"
#endif

namespace veltra::app {

namespace {

// Without a display refresh to wait for, the default pace is a steady 60 frames a second.
constexpr int DefaultFramesPerSecond = 60;

// No keyboard in this mode: every poll finds no key, as with a keyboard nobody touches.
class NoKeys final : public host::KeySource {
 public:
  bool takeKey(host::KeyRecord&) override { return false; }
  host::KeyRecord waitForKey() override { endProgram(); }
  void discardAll() override {}
};

const char* environmentValue(char** environment, std::string_view name) {
  for (char** e = environment; e && *e; ++e) {
    const std::string_view entry = *e;
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=')
      return *e + name.size() + 1;
  }
  return nullptr;
}

}  // namespace

std::optional<unsigned long> parseWindowId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 0xFFFFFFFF)
    return std::nullopt;
  return static_cast<unsigned long>(value);
}

#if VELTRA_WITH_X11_WINDOW

int runScreensaverSession(const Options& options, char** environment) {
  host::X11Target target;
  if (options.windowId) {
    target.window = *options.windowId;
  } else if (const char* given = environmentValue(environment, "XSCREENSAVER_WINDOW");
             given != nullptr && *given != '\0') {
    // The daemon's window wins over the real root window.
    const auto id = parseWindowId(given);
    if (!id) {
      std::fprintf(stderr, "veltra: XSCREENSAVER_WINDOW is not an X window id: '%s'\n", given);
      return 2;
    }
    target.window = *id;
  } else {
    target.root = true;
  }

  // The run time outlives the signal handling that acts on it. SIGINT ends in order here: with
  // no keyboard and no console, a break's exit prompt could never be answered.
  auto rt = std::make_unique<Runtime>();
  host::SignalHandling signals(false);
  host::X11WindowDisplay window(target, !options.unpaced, [&rt] { requestOrderlyEnd(*rt); });
  std::string error;
  if (!window.connect(error)) {
    std::fprintf(stderr, "veltra: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<host::FrameRateLimit> limit;
  if (!options.unpaced)
    limit = std::make_unique<host::FrameRateLimit>(
        window, options.fps > 0 ? options.fps : DefaultFramesPerSecond);
  host::CaptureDisplay display(limit ? static_cast<host::Display&>(*limit) : window);
  display.screenshotPath = options.screenshot;
  std::unique_ptr<host::GifRecorder> recorder;
  if (!options.record.empty()) {
    recorder = std::make_unique<host::GifRecorder>(options.record);
    display.recorder = recorder.get();
  }

  // Keys come from the script of --frames (for tests and recordings), else there are none;
  // standard input is never read.
  std::unique_ptr<host::ScriptedKeys> scripted;
  NoKeys noKeys;
  host::KeySource* keys = &noKeys;
  if (options.frames != 0) {
    scripted = std::make_unique<host::ScriptedKeys>(options.frames, options.keys);
    display.onFrame = [s = scripted.get()](std::uint64_t n) { s->frameDone(n); };
    keys = scripted.get();
  }
  host::PosixConsole console(options.console, true);
  host::LocalClock localClock;
  std::unique_ptr<host::FixedClock> fixedClock;
  if (options.clock) fixedClock = std::make_unique<host::FixedClock>(*options.clock);
  host::DevicePrinter printer(host::printerPathFromEnvironment(environment));
  host::ThreadDelay delay;

  rt->host.display = &display;
  rt->host.keys = keys;
  rt->host.console = &console;
  rt->host.clock = fixedClock ? static_cast<host::Clock*>(fixedClock.get()) : &localClock;
  rt->host.printer = &printer;
  rt->host.delay = &delay;
  signals.attach(*rt);

  auto program = std::make_unique<ProgramState>();
  std::vector<const char*> env;
  for (char** e = environment; e && *e; ++e) env.push_back(*e);
  const int code = runToEnd(*rt, env, [&](Runtime& r) { runProgram(r, *program); });
  signals.detach();
  if (display.failed) {
    // The capture display has said which file and why.
    return 1;
  }
  return code;
}

#else

int runScreensaverSession(const Options&, char**) {
  std::fprintf(stderr, "veltra: built without Xlib: no screensaver mode\n");
  return 2;
}

#endif

}  // namespace veltra::app
