// The calls into the page's script. Each one is a method of Module.page (web/page.js); the
// yielding ones return a promise that Asyncify awaits.
#include "host/web/page.h"

#include <emscripten.h>

#include <utility>

namespace veltra::host::web {

namespace {

// clang-format off
EM_JS(void, jsShow, (const std::uint8_t* rgba), {
  Module['page'].show(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
});
// The count travels as a double, which is exact up to 2 to the 53rd.
EM_JS(void, jsScreenClosed, (double frames), { Module['page'].screenClosed(frames); });
// The C++ stack is suspended until the promise settles, so other callbacks of the page can run
// before the next statement here.
EM_ASYNC_JS(void, jsAwaitFrame, (), { await Module['page'].nextFrame(); });
EM_ASYNC_JS(void, jsAwaitTurn, (), { await Module['page'].nextTurn(); });
EM_ASYNC_JS(void, jsSleep, (double ms), { await Module['page'].sleep(ms); });
EM_JS(double, jsNow, (), { return performance.now(); });
// Shifting a byte address right by 2 gives its index in the 32-bit heap view: address 1000 is
// element 250. With no event waiting, nothing is written.
EM_JS(int, jsTakeKeyEvent, (char* code, int capacity, std::uint32_t* out), {
  const e = Module['page'].takeKeyEvent();
  if (!e) return 0;
  stringToUTF8(e.code, code, capacity);
  HEAPU32[out >> 2] = e.character;
  HEAPU32[(out >> 2) + 1] = e.flags;
  return 1;
});
// slice copies the bytes, so the page may keep them after the caller reuses its memory; the
// subarray in jsShow is only a view of it.
EM_JS(void, jsWriteOutput, (const std::uint8_t* bytes, std::size_t count), {
  Module['page'].writeOutput(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, jsPrint, (const std::uint8_t* bytes, std::size_t count), {
  Module['page'].print(HEAPU8.slice(bytes, bytes + count));
});
// Hundredths are rounded down, so 987 ms gives 98 and the value never reaches 100.
EM_JS(void, jsTimeOfDay, (int* out), {
  const now = new Date();
  HEAP32[out >> 2] = now.getHours();
  HEAP32[(out >> 2) + 1] = now.getMinutes();
  HEAP32[(out >> 2) + 2] = now.getSeconds();
  HEAP32[(out >> 2) + 3] = Math.floor(now.getMilliseconds() / 10);
});
EM_JS(void, jsRefuse, (const char* reason), { Module['page'].refuse(UTF8ToString(reason)); });
// clang-format on

std::function<void()> afterEveryTurn;
std::uint64_t turns = 0;

// Each yielding call ends here once the browser has resumed the program. The count goes up before
// the hook runs, so a hook that reads pageTurns already sees the new turn.
void turnTaken() {
  ++turns;
  if (afterEveryTurn) afterEveryTurn();
}

}  // namespace

// There is one slot: a new hook replaces the one before.
void pageAfterEveryTurn(std::function<void()> hook) {
  afterEveryTurn = std::move(hook);
}
std::uint64_t pageTurns() {
  return turns;
}

void pageShow(const std::uint8_t* rgba) {
  jsShow(rgba);
}
void pageScreenClosed(std::uint64_t frames) {
  jsScreenClosed(static_cast<double>(frames));
}
void pageAwaitFrame() {
  jsAwaitFrame();
  turnTaken();
}
void pageAwaitTurn() {
  jsAwaitTurn();
  turnTaken();
}
void pageSleep(double milliseconds) {
  jsSleep(milliseconds);
  turnTaken();
}
double pageNow() {
  return jsNow();
}

bool pageTakeKeyEvent(char* code, std::size_t capacity, char32_t& character, std::uint32_t& flags) {
  std::uint32_t out[2] = {0, 0};
  // Without an event, character and flags keep the caller's values.
  if (jsTakeKeyEvent(code, static_cast<int>(capacity), out) == 0) return false;
  character = out[0];
  flags = out[1];
  return true;
}

void pageWriteOutput(const std::uint8_t* bytes, std::size_t count) {
  jsWriteOutput(bytes, count);
}
void pagePrint(const std::uint8_t* bytes, std::size_t count) {
  jsPrint(bytes, count);
}

void pageTimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths) {
  int out[4] = {0, 0, 0, 0};
  jsTimeOfDay(out);
  hours = out[0];
  minutes = out[1];
  seconds = out[2];
  hundredths = out[3];
}

void pageRefuse(const char* reason) {
  jsRefuse(reason);
}

}  // namespace veltra::host::web
