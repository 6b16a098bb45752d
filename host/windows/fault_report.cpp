/*
 * Ends the process with a run-time error report when the processor raises a divide or overflow
 * exception. installFaultReport registers the handler and reportFaultsOf sets the run time it
 * reads the line from; the pointer is atomic because a fault may come on another thread.
 */
#include "host/windows/fault_report.h"

#include <windows.h>

#include <atomic>

#include "host/capture/capture_file.h"
#include "runtime/errors.h"
#include "runtime/lifetime.h"
#include "runtime/runtime.h"

namespace veltra::host {

namespace {

std::atomic<const Runtime*> faultRuntime{nullptr};

bool isDivideFault(DWORD code) {
  return code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_FLT_DIVIDE_BY_ZERO;
}

bool isOverflowFault(DWORD code) {
  return code == EXCEPTION_INT_OVERFLOW || code == EXCEPTION_FLT_OVERFLOW;
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  // Other exceptions go on to the next handler.
  if (!isDivideFault(code) && !isOverflowFault(code)) return EXCEPTION_CONTINUE_SEARCH;
  std::uint8_t line = 0;
  if (const Runtime* rt = faultRuntime.load())
    line = *static_cast<const volatile std::uint8_t*>(&rt->lifetime.currentLine);
  // A fixed buffer on the stack, so the handler itself allocates nothing for the text.
  char report[ReportCapacity];
  const std::size_t length =
      composeReport(isOverflowFault(code) ? Overflow : DivisionByZero, line, report);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report, static_cast<DWORD>(length), &written, nullptr);
  removeCaptureTemporaries();
  TerminateProcess(GetCurrentProcess(), 0);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installFaultReport() {
  // The static's initialiser runs once, so repeated calls register one handler; the 1 puts it
  // ahead of those already there.
  static void* const installed = AddVectoredExceptionHandler(1, onException);
  static_cast<void>(installed);
}

void reportFaultsOf(const Runtime* rt) {
  faultRuntime.store(rt);
}

}  // namespace veltra::host
