/*
 * Runs two start-up steps in order: signal takeover, then descriptor repair.
 */
#include "host/posix/process_start.h"

#include "host/posix/signals.h"
#include "host/posix/standard_descriptors.h"

namespace veltra::host {

void startProcess() {
  takeOverSignals();
  openClosedStandardDescriptors();
}

}  // namespace veltra::host
