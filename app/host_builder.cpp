#include "app/host_builder.h"

#include "host/capture/capture_display.h"
#include "host/capture/gif_recorder.h"
#include "host/first_read_watch.h"
#include "host/memory_display.h"
#include "host/no_keys.h"
#include "host/no_window.h"
#include "host/posix/posix_console.h"
#include "host/posix/printer.h"
#include "host/posix/terminal_keys.h"
#include "host/scripted_keys.h"
#include "host/time/clocks.h"
#include "host/time/frame_rate_limit.h"
#include "host/time/thread_delay.h"
#if VELTRA_WITH_SDL
#include "host/sdl/sdl_window.h"
#endif
#if VELTRA_WITH_X11_WINDOW
#include "host/x11/x11_window_display.h"
#endif
#if VELTRA_WITH_WAYLAND_LAYERS
#include "host/wayland/layer_display.h"
#endif
#include "runtime/lifetime.h"
#include "runtime/runtime.h"

namespace veltra::app {

struct BuiltHost::Parts {
  host::PosixConsole posixConsole;
  host::FirstReadWatch console{posixConsole};
  host::LocalClock localClock;
  std::unique_ptr<host::FixedClock> fixedClock;
  host::DevicePrinter printer;
  host::ThreadDelay delay;
  host::NoKeys noKeys;
  std::unique_ptr<host::Display> plainDisplay;  // in memory, or no window
#if VELTRA_WITH_SDL
  std::unique_ptr<host::SdlWindowHost> window;
#endif
#if VELTRA_WITH_X11_WINDOW
  std::unique_ptr<host::X11WindowDisplay> xWindow;
#endif
#if VELTRA_WITH_WAYLAND_LAYERS
  std::unique_ptr<host::LayerDisplay> layers;
#endif
  std::string failure;  // the display cannot be had: nothing else is made
  std::unique_ptr<host::FrameRateLimit> limit;
  std::unique_ptr<host::CaptureDisplay> capture;
  std::unique_ptr<host::GifRecorder> recorder;
  std::unique_ptr<host::ScriptedKeys> scripted;
  std::unique_ptr<host::TerminalKeys> terminalKeys;

  Parts(const Plan& plan, Runtime& rt, char** environment)
      : posixConsole(plan.console.forceConsole, plan.console.scriptedKeys),
        printer(host::printerPathFromEnvironment(environment)) {
    if (plan.clock) fixedClock = std::make_unique<host::FixedClock>(*plan.clock);
    host::Display* shown = makeDisplay(plan, rt);
    if (shown == nullptr) return;
    host::Display* paced = shown;
    if (plan.framesPerSecond > 0) {
      limit = std::make_unique<host::FrameRateLimit>(*shown, plan.framesPerSecond);
      paced = limit.get();
    }
    capture = std::make_unique<host::CaptureDisplay>(*paced);
    capture->screenshotPath = plan.screenshot;
    if (!plan.record.empty()) {
      recorder = std::make_unique<host::GifRecorder>(plan.record);
      capture->recorder = recorder.get();
    }

    rt.host.display = capture.get();
    rt.host.keys = &makeKeys(plan, rt);
    rt.host.console = &console;
    rt.host.clock = fixedClock ? static_cast<host::Clock*>(fixedClock.get()) : &localClock;
    rt.host.printer = &printer;
    rt.host.delay = &delay;
  }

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
      case DisplayKind::WaylandLayers:
#if VELTRA_WITH_WAYLAND_LAYERS
        // The last output gone, the connection lost, or (the saver) input: the orderly end.
        layers = std::make_unique<host::LayerDisplay>(
            host::LayerSettings{plan.layers.saver, plan.layers.output, plan.layers.paced},
            [&rt] { requestOrderlyEnd(rt); }, [&rt] { requestOrderlyEnd(rt); },
            [&rt] { return rt.lifetime.endRequested.load(); });
        if (!layers->connect(failure)) return nullptr;
        return layers.get();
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
        capture->onFrame = [s = scripted.get()](std::uint64_t n) { s->frameDone(n); };
        return *scripted;
      case KeysKind::Terminal:
        terminalKeys = std::make_unique<host::TerminalKeys>(rt.keyboard);
        return terminalKeys->buffer();
      case KeysKind::Window:
#if VELTRA_WITH_SDL
        if (window && window->keys()) return *window->keys();
#endif
        break;
    }
    return noKeys;
  }

#if VELTRA_WITH_SDL
  static host::WindowSettings windowSettings(const WindowPlan& plan) {
    host::WindowSettings settings;
    settings.paced = plan.paced;
    settings.scale = plan.scale;
    settings.fullScreen = plan.fullScreen;
    settings.videoDrivers = plan.videoDrivers;
    settings.saver = plan.saver;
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

BuiltHost::~BuiltHost() = default;

int BuiltHost::run(const std::function<int()>& program) {
#if VELTRA_WITH_SDL
  if (parts_->window) return parts_->window->run(program);
#endif
  return program();
}

const std::string& BuiltHost::failure() const {
  return parts_->failure;
}

bool BuiltHost::captureFailed() const {
  return parts_->capture && parts_->capture->failed;
}

bool BuiltHost::inputEmptyAtFirstRead() const {
  return parts_->console.emptyAtFirstRead();
}

}  // namespace veltra::app
