/*
 * Tells a real console from a redirected handle by querying the handle itself, and switches the C
 * streams to binary.
 */
#include "host/windows/standard_handles.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>

namespace veltra::host {

namespace {

bool isConsole(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  // The NUL device is a character device too, but GetConsoleMode fails on it, so both tests must
  // pass.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool standardInputIsConsole() {
  return isConsole(STD_INPUT_HANDLE);
}

bool standardOutputIsConsole() {
  return isConsole(STD_OUTPUT_HANDLE);
}

void useBinaryStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace veltra::host
