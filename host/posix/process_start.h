// The first thing the process does, before anything else runs: the signals are taken over
// (takeOverSignals), and the standard descriptors made sure to be open
// (openClosedStandardDescriptors).
#pragma once

namespace veltra::host {

void startProcess();

}  // namespace veltra::host
