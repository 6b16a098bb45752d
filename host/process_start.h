// The first thing the process does, before anything else runs: the signals that the program
// takes over are held for it (holdSignals), and the standard descriptors made sure to be open
// (openClosedStandardDescriptors).
#pragma once

namespace veltra::host {

void startProcess();

}  // namespace veltra::host
