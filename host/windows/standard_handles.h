// The standard handles of a Windows process: whether each is a console (not redirected to a
// file, a pipe or the NUL device, which the C library's _isatty counts as a terminal too), and
// their bytes passed through untranslated.
#pragma once

namespace veltra::host {

bool standardInputIsConsole();
bool standardOutputIsConsole();

// Standard input, output and error in binary mode: the program's bytes go out as they are, a
// line feed without a carriage return put before it.
void useBinaryStandardStreams();

}  // namespace veltra::host
