#include "host/windows/process_start.h"

#include <windows.h>
// After windows.h:
#include <timeapi.h>

#include "host/windows/fault_report.h"
#include "host/windows/standard_handles.h"

namespace veltra::host {

void startProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  useBinaryStandardStreams();
  installFaultReport();
  // The system's timer in milliseconds, so that a frame-rate limit's waits end on time (the
  // default tick is 15.6 ms).
  timeBeginPeriod(1);
}

}  // namespace veltra::host
