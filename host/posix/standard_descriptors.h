// The standard descriptors 0, 1 and 2 are always open: one that the program was started
// without is opened on /dev/null, as careful daemons and shells do, so that a closed standard
// input reads as an empty one and a closed standard output or error discards what is written.
// Without this, the program's own descriptors (a pipe, the signal descriptor) would take the
// free numbers and be read as keys or written to as output.
#pragma once

namespace veltra::host {

// Opens each closed standard descriptor: standard input for reading, the others for writing.
// Where /dev/null cannot be opened, an empty pipe stands in (its other end closed). Call before
// anything opens a descriptor.
void openClosedStandardDescriptors();

}  // namespace veltra::host
