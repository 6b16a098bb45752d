#include "host/windows/console_control.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <utility>

#include "host/capture/capture_file.h"
#include "host/windows/console_modes.h"
#include "host/windows/fault_report.h"
#include "runtime/lifetime.h"
#include "runtime/runtime.h"

namespace veltra::host {

namespace {

enum class Request : std::uint8_t { None, Break, End };

// The state the handler reads: Windows calls it on a thread of its own, with no argument.
struct Control {
  std::mutex mutex;
  std::condition_variable ended;  // the program has ended (detach)
  Runtime* runtime = nullptr;
  bool attached = false, detached = false;
  bool interruptBreaks = true;
  Request held = Request::None;  // an event before the program started
};
Control control;

// How long the handler of a closed console waits for the program's end: Windows ends the
// process itself 5 seconds after the event.
constexpr std::chrono::milliseconds CloseWait{4500};

// With the lock held.
void act(Request request) {
  if (request == Request::Break) {
    requestBreak(*control.runtime);
  } else if (!requestOrderlyEnd(*control.runtime)) {
    endAtOnce();
  }
}

void take(Request request) {
  std::lock_guard lock(control.mutex);
  if (control.detached) endAtOnce();
  if (!control.attached) {
    if (control.held != Request::End) control.held = request;
    return;
  }
  act(request);
}

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      take(control.interruptBreaks ? Request::Break : Request::End);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      take(Request::End);
      std::unique_lock lock(control.mutex);
      control.ended.wait_for(lock, CloseWait, [] { return control.detached; });
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

ConsoleControl::ConsoleControl(bool interruptBreaks) {
  {
    std::lock_guard lock(control.mutex);
    control.interruptBreaks = interruptBreaks;
    control.runtime = nullptr;
    control.attached = control.detached = false;
    control.held = Request::None;
  }
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

ConsoleControl::~ConsoleControl() {
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  reportFaultsOf(nullptr);
  restoreConsoleModes();
}

void ConsoleControl::attach(Runtime& rt) {
  std::lock_guard lock(control.mutex);
  control.runtime = &rt;
  control.attached = true;
  reportFaultsOf(&rt);
  const Request held = std::exchange(control.held, Request::None);
  if (held != Request::None) act(held);
}

void ConsoleControl::detach() {
  {
    std::lock_guard lock(control.mutex);
    control.runtime = nullptr;
    control.detached = true;
  }
  control.ended.notify_all();
}

void endAtOnce() {
  restoreConsoleModes();
  removeCaptureTemporaries();
  // A capture that the end at once leaves unwritten is said, and the status is 1.
  TerminateProcess(GetCurrentProcess(), reportUnwrittenCaptures() ? 1 : 0);
  for (;;) Sleep(INFINITE);
}

void requestEndFromHost() {
  take(Request::End);
}

}  // namespace veltra::host
