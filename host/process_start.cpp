/*
 * Runs two start-up steps in a fixed order, signals before descriptors.
 */
#include "host/process_start.h"

#include "host/signals.h"
#include "host/standard_descriptors.h"

namespace veltra::host {

void startProcess() {
  takeOverSignals();
  openClosedStandardDescriptors();
}

}  // namespace veltra::host
