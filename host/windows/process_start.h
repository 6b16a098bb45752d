// The first thing the process does on Windows, before anything else runs: the standard streams
// in binary mode, no error dialog of the system's (a missing drive, a fault), and the report of
// a numeric fault taken over (host/windows/fault_report.h).
#pragma once

namespace veltra::host {

void startProcess();

}  // namespace veltra::host
