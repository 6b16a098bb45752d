// The page that hosts the web edition: what its script does for the program (web/page.js), as
// the program sees it. The functions marked "yields" give the browser its turn (through
// Asyncify the program's own loop is suspended there and resumed afterwards); the others
// return at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace veltra::host::web {

// The 640x480 screen in RGBA, row 0 first, onto the page's canvas.
void pageShow(const std::uint8_t* rgba);
// The graphics screen is given back after that many frames: the page keeps its last picture
// and clears the canvas.
void pageScreenClosed(std::uint64_t frames);

// What runs after every turn the browser has had (the key events are taken in then), also
// after the sleeps of the C++ library's waits; empty for nothing.
void pageAfterEveryTurn(std::function<void()> hook);
// Turns the browser has had so far.
std::uint64_t pageTurns();

// Yields until the browser's next animation frame (none come while the tab is hidden).
void pageAwaitFrame();
// Yields for one turn of the browser's event loop; while the tab is hidden, until it is shown.
void pageAwaitTurn();
// Yields for at least the given milliseconds (and while the tab is hidden).
void pageSleep(double milliseconds);
// Milliseconds from an arbitrary origin, steady.
double pageNow();

// One key event of the page, the oldest not yet taken: the key's position name (the
// KeyboardEvent code, NUL-terminated, cut to capacity), the character it types (0 for none)
// and its flags. False when none is waiting.
enum KeyEventFlags : std::uint32_t {
  KeyPress = 1,
  KeyShift = 2,
  KeyCtrl = 4,
  KeyAlt = 8,
  KeyCapsLock = 16,
  KeyNumLock = 32,
};
bool pageTakeKeyEvent(char* code, std::size_t capacity, char32_t& character, std::uint32_t& flags);

// Standard output, and the printer: bytes for the page's panels.
void pageWriteOutput(const std::uint8_t* bytes, std::size_t count);
void pagePrint(const std::uint8_t* bytes, std::size_t count);

// The page's local time of day: hours, minutes, seconds, hundredths.
void pageTimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths);

// The run is refused before it starts: the reason, one line.
void pageRefuse(const char* reason);

}  // namespace veltra::host::web
