// veltra.scr: the animation as a Windows screen saver. Windows starts it with /s (full screen),
// /p HWND (the settings dialog's preview) or /c (the settings); see host/windows/
// saver_arguments.h. The program runs as it does in veltra.exe, with no keyboard: the saver's
// windows end it in order on a key, a click or the mouse's motion (full screen), or when the
// preview window goes. Exit status 0 on every end of the program; 2, with one line on standard
// error, for a command line that is refused.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/program.h"
#include "host/no_keys.h"
#include "host/time/clocks.h"
#include "host/time/frame_rate_limit.h"
#include "host/time/pace_clock.h"
#include "host/time/thread_delay.h"
#include "host/windows/console_control.h"
#include "host/windows/process_start.h"
#include "host/windows/saver_arguments.h"
#include "host/windows/saver_display.h"
#include "host/windows/saver_settings.h"
#include "host/windows/windows_console.h"
#include "host/windows/windows_printer.h"
#include "runtime/lifetime.h"
#include "runtime/runtime.h"

namespace {

using namespace veltra;

std::vector<const char*> environmentOf(char** environment) {
  std::vector<const char*> entries;
  for (char** e = environment; e && *e; ++e) entries.push_back(*e);
  return entries;
}

int runSaver(std::uint64_t preview) {
  // The monitors' own pixels, so that the picture is scaled by whole factors and not stretched
  // again by the system on a scaled desktop.
  SetProcessDPIAware();
  auto rt = std::make_unique<Runtime>();
  // No console and no keyboard: Ctrl+C, where a console is attached after all, ends in order.
  host::ConsoleControl control(false);
  host::SaverDisplay display(preview, [&rt] { requestOrderlyEnd(*rt); });
  host::ThreadPaceClock paceClock;
  host::FrameRateLimit paced(display, host::savedFramesPerSecond(), paceClock);
  host::NoKeys keys;
  host::WindowsConsole console(false, true);
  host::LocalClock clock;
  host::WindowsPrinter printer(host::printerPathFromEnvironment(_environ));
  host::ThreadDelay delay;
  rt->host = host::Host{&paced, &keys, &console, &clock, &printer, &delay};
  control.attach(*rt);
  auto program = std::make_unique<ProgramState>();
  const std::vector<const char*> env = environmentOf(_environ);
  const int code = runToEnd(*rt, env, [&](Runtime& r) { runProgram(r, *program); });
  control.detach();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  host::startProcess();
  const host::SaverArguments arguments =
      host::parseSaverArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments.refusal.empty()) {
    std::fprintf(stderr, "veltra: %s\n", arguments.refusal.c_str());
    return 2;
  }
  switch (arguments.mode) {
    case host::SaverMode::Settings:
      return host::showSaverSettings(arguments.window);
    case host::SaverMode::Preview:
      if (!host::windowExists(arguments.window)) {
        std::fprintf(stderr, "veltra: /p %llu: no such window to draw the preview in\n",
                     static_cast<unsigned long long>(arguments.window));
        return 2;
      }
      return runSaver(arguments.window);
    case host::SaverMode::FullScreen:
      break;
  }
  return runSaver(0);
}
