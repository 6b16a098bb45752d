#include "app/host_builder.h"

#include <utility>

#include "host/memory_display.h"
#include "host/no_keys.h"
#include "host/no_window.h"
#include "host/scripted_keys.h"
#include "host/time/clocks.h"
#include "host/time/frame_rate_limit.h"
#include "host/time/pace_clock.h"
#if VELTRA_WITH_PAGE
#include "host/web/page_host.h"
#else
#include "host/capture/capture_display.h"
#include "host/capture/gif_recorder.h"
#include "host/first_read_watch.h"
#include "host/posix/posix_console.h"
#include "host/posix/printer.h"
#include "host/posix/terminal_keys.h"
#include "host/time/thread_delay.h"
#endif
#if VELTRA_WITH_SDL
#include "host/sdl/sdl_window.h"
#endif
#if VELTRA_WITH_X11_WINDOW
#include "host/x11/x11_window_display.h"
#endif
#include "runtime/lifetime.h"
#include "runtime/runtime.h"

namespace veltra::app {

namespace {

#if VELTRA_WITH_PAGE
// The page's own console, printer, clock and waits: the page host has them (it is made with
// the display, in makeDisplay).
struct Services {
  Services(const Plan&, char**) {}
};
#else
// The process's standard descriptors, the printer device, the local time and the thread's
// sleeps.
struct Services {
  host::PosixConsole posixConsole;
  host::FirstReadWatch console{posixConsole};
  host::LocalClock clock;
  host::DevicePrinter printer;
  host::ThreadDelay delay;
  host::ThreadPaceClock paceClock;

  Services(const Plan& plan, char** environment)
      : posixConsole(plan.console.forceConsole, plan.console.scriptedKeys),
        printer(host::printerPathFromEnvironment(environment)) {}
};
#endif

}  // namespace

struct BuiltHost::Parts {
  Runtime& runtime;
  Services services;
  std::unique_ptr<host::FixedClock> fixedClock;
  host::NoKeys noKeys;
  std::unique_ptr<host::Display> plainDisplay;  // in memory, or no window
#if VELTRA_WITH_PAGE
  std::unique_ptr<host::web::PageHost> page;
#endif
#if VELTRA_WITH_SDL
  std::unique_ptr<host::SdlWindowHost> window;
#endif
#if VELTRA_WITH_X11_WINDOW
  std::unique_ptr<host::X11WindowDisplay> xWindow;
#endif
  std::string failure;  // the display cannot be had: nothing else is made
  std::unique_ptr<host::FrameRateLimit> limit;
#if !VELTRA_WITH_PAGE
  std::unique_ptr<host::CaptureDisplay> capture;
  std::unique_ptr<host::GifRecorder> recorder;
  std::unique_ptr<host::TerminalKeys> terminalKeys;
#endif
  std::unique_ptr<host::ScriptedKeys> scripted;
  // Called after each frame: the frames that the scripted keyboard counts.
  std::function<void(std::uint64_t)>* onFrame = nullptr;

  Parts(const Plan& plan, Runtime& rt, char** environment)
      : runtime(rt), services(plan, environment) {
    if (plan.clock) fixedClock = std::make_unique<host::FixedClock>(*plan.clock);
    host::Display* shown = makeDisplay(plan, rt);
    if (shown == nullptr) return;
    host::Display* paced = shown;
    if (plan.framesPerSecond > 0) {
      limit = std::make_unique<host::FrameRateLimit>(*shown, plan.framesPerSecond, paceClock());
      paced = limit.get();
    }
    host::Display* captured = wrapCaptures(plan, *paced);
    if (captured == nullptr) return;
    rt.host.display = captured;
    rt.host.keys = &makeKeys(plan, rt);
#if VELTRA_WITH_PAGE
    rt.host.console = &page->console();
    rt.host.clock = fixedClock ? static_cast<host::Clock*>(fixedClock.get()) : &page->clock();
    rt.host.printer = &page->printer();
    rt.host.delay = &page->delay();
#else
    rt.host.console = &services.console;
    rt.host.clock = fixedClock ? static_cast<host::Clock*>(fixedClock.get()) : &services.clock;
    rt.host.printer = &services.printer;
    rt.host.delay = &services.delay;
#endif
  }

  host::PaceClock& paceClock() {
#if VELTRA_WITH_PAGE
    return page->paceClock();
#else
    return services.paceClock;
#endif
  }

  // The screenshot and the recording stand in front of the display (the page has none).
  // Nullptr, with failure set, when a capture's target cannot be had.
  host::Display* wrapCaptures(const Plan& plan, host::Display& paced) {
#if VELTRA_WITH_PAGE
    static_cast<void>(plan);
    onFrame = &page->display().onFrame;
    return &paced;
#else
    capture = std::make_unique<host::CaptureDisplay>(paced);
    if (!decideCaptures(plan)) return nullptr;
    onFrame = &capture->onFrame;
    return capture.get();
#endif
  }

#if !VELTRA_WITH_PAGE
  // The captures' targets, decided now and kept for the run (the options were checked a moment
  // ago, so a refusal here means the file changed since). False, with failure set, on one.
  bool decideCaptures(const Plan& plan) {
    host::CaptureTarget screenshot, recording;
    if (!plan.screenshot.empty() && !screenshot.decide(plan.screenshot, failure)) return false;
    if (!plan.record.empty() && !recording.decide(plan.record, failure)) return false;
    if (screenshot.decided()) capture->screenshotTo(std::move(screenshot));
    if (recording.decided()) {
      recorder = std::make_unique<host::GifRecorder>(std::move(recording));
      capture->recordInto(*recorder, plan.record);
    }
    return true;
  }
#endif

  // Nullptr, with failure set, when the display cannot be had.
  host::Display* makeDisplay(const Plan& plan, Runtime& rt) {
    switch (plan.display) {
      case DisplayKind::Memory:
        plainDisplay = std::make_unique<host::MemoryDisplay>();
        return plainDisplay.get();
      case DisplayKind::Window:
#if VELTRA_WITH_SDL
        window = std::make_unique<host::SdlWindowHost>(rt, windowSettings(plan.window),
                                                       plan.keys == KeysKind::Window,
                                                       fallbackOf(plan.window));
        return &window->display();
#else
        break;
#endif
      case DisplayKind::XWindow:
#if VELTRA_WITH_X11_WINDOW
        // The window destroyed or the X server gone ends the program in order.
        xWindow = std::make_unique<host::X11WindowDisplay>(
            host::X11Target{plan.xWindow.root, plan.xWindow.id}, plan.xWindow.everyFrame,
            [&rt] { requestOrderlyEnd(rt); });
        if (!xWindow->connect(failure)) return nullptr;
        xWindow->followDamage(rt.graphics.damage, rt.graphics.screen);
        return xWindow.get();
#else
        break;
#endif
      case DisplayKind::Page:
#if VELTRA_WITH_PAGE
        page = std::make_unique<host::web::PageHost>(rt.keyboard, plan.window.paced,
                                                     plan.keys == KeysKind::Page);
        return &page->display();
#else
        break;
#endif
      case DisplayKind::Unavailable:
        break;
    }
    static_cast<void>(rt);
    plainDisplay = std::make_unique<host::NoWindow>(plan.noWindowReason);
    return plainDisplay.get();
  }

  host::KeySource& makeKeys(const Plan& plan, Runtime& rt) {
    switch (plan.keys) {
      case KeysKind::None:
        break;
      case KeysKind::Script:
        scripted = std::make_unique<host::ScriptedKeys>(plan.scriptFrame, plan.script);
        *onFrame = [s = scripted.get()](std::uint64_t n) { s->frameDone(n); };
        return *scripted;
      case KeysKind::Terminal:
#if !VELTRA_WITH_PAGE
        terminalKeys = std::make_unique<host::TerminalKeys>(rt.keyboard);
        return terminalKeys->buffer();
#else
        break;
#endif
      case KeysKind::Window:
#if VELTRA_WITH_SDL
        if (window && window->keys()) return *window->keys();
#endif
        break;
      case KeysKind::Page:
#if VELTRA_WITH_PAGE
        if (page) return page->keys();
#endif
        break;
    }
    static_cast<void>(rt);
    return noKeys;
  }

#if VELTRA_WITH_SDL
  static host::WindowSettings windowSettings(const WindowPlan& plan) {
    host::WindowSettings settings;
    settings.paced = plan.paced;
    settings.scale = plan.scale;
    settings.fullScreen = plan.fullScreen;
    return settings;
  }

  static host::KeysWithoutWindow fallbackOf(const WindowPlan& plan) {
    return plan.keysWithoutWindow == KeysKind::Terminal ? host::KeysWithoutWindow::Terminal
                                                        : host::KeysWithoutWindow::None;
  }
#endif
};

BuiltHost::BuiltHost(const Plan& plan, Runtime& rt, char** environment)
    : parts_(std::make_unique<Parts>(plan, rt, environment)) {}

// Defined here because unique_ptr can delete Parts only where that type is complete.
BuiltHost::~BuiltHost() = default;

int BuiltHost::run(const std::function<int()>& program) {
  int code = 0;
#if VELTRA_WITH_SDL
  if (parts_->window)
    code = parts_->window->run(program);
  else
#endif
    code = program();
#if !VELTRA_WITH_PAGE
  // An end before the graphics screen was up gave no display back: the captures come now.
  if (parts_->capture) parts_->capture->writeCaptures(parts_->runtime.graphics.screen);
#endif
  return code;
}

const std::string& BuiltHost::failure() const {
  return parts_->failure;
}

bool BuiltHost::captureFailed() const {
#if VELTRA_WITH_PAGE
  return false;
#else
  return parts_->capture && parts_->capture->failed();
#endif
}

bool BuiltHost::inputEmptyAtFirstRead() const {
#if VELTRA_WITH_PAGE
  return false;
#else
  return parts_->services.console.emptyAtFirstRead();
#endif
}

}  // namespace veltra::app
