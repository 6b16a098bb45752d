/*
 * Links the page's queue of key events to one run's keyboard. The constructor installs
 * takeKeyEvents as the hook that runs after a browser turn, and the destructor clears it because
 * the hook holds this object's address. The hook has a single slot, so two hosts cannot both be
 * served.
 */
#include "host/web/page_host.h"

#include "host/web/page.h"

namespace veltra::host::web {

namespace {

Modifiers modifiersOf(std::uint32_t flags) {
  Modifiers mods;
  mods.shift = (flags & KeyShift) != 0;
  mods.ctrl = (flags & KeyCtrl) != 0;
  mods.alt = (flags & KeyAlt) != 0;
  mods.capsLock = (flags & KeyCapsLock) != 0;
  mods.numLock = (flags & KeyNumLock) != 0;
  return mods;
}

}  // namespace

PageHost::PageHost(KeyboardState& keyboard, bool everyAnimationFrame, bool pageKeys)
    : display_(everyAnimationFrame) {
  if (pageKeys) {
    // Keys typed before the run are not the program's.
    takeKeyEvents();
    // Made only after the drain above: while keyboard_ is null, takeKeyEvents discards what it
    // takes.
    keyboard_ = std::make_unique<WebKeyboard>(keyboard, keys_.buffer());
  }
  pageAfterEveryTurn([this] { takeKeyEvents(); });
}

PageHost::~PageHost() {
  pageAfterEveryTurn({});
}

// The page's key events so far, through the PC keyboard.
void PageHost::takeKeyEvents() {
  char code[32];
  char32_t character = 0;
  std::uint32_t flags = 0;
  while (pageTakeKeyEvent(code, sizeof code, character, flags)) {
    // The event has already left the queue, so dropped keys do not pile up.
    if (!keyboard_) continue;
    if ((flags & KeyPress) != 0)
      keyboard_->keyDown(code, character, modifiersOf(flags));
    else
      keyboard_->keyUp(code, modifiersOf(flags));
  }
}

}  // namespace veltra::host::web
