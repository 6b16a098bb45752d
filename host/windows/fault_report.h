// A divide or overflow fault of the processor is no end of the host's: as on the PC it ends the
// program with its run-time error report. The numeric unit checks its operands itself and keeps
// the hardware's exceptions masked, so in practice no fault arises; this is the safety net.
//
// A vectored exception handler sees the fault first. It cannot unwind to the program's entry
// point, so it composes the report for the program line of the latest line check (composeReport
// is plain code), writes it to standard output, removes the captures' temporary files and ends
// the process with exit code 0, without the exit prompt (no key can be waited for there).
#pragma once

namespace veltra {
struct Runtime;
}

namespace veltra::host {

void installFaultReport();
// The run time whose current line a report names; nullptr: line 0.
void reportFaultsOf(const Runtime* rt);

}  // namespace veltra::host
