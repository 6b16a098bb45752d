// The X11 side of the window: the X errors that must not end the process, and the loss of the
// display as an orderly end.
//
// Xlib's default handlers end the process (exit status 1) on any protocol error and on a broken
// connection. Three events must not: the window destroyed by another client, the window's
// connection killed (xdotool windowkill, xkill), and the X server going away. Each is noted
// here as the loss of the display; the window then stops using the display, and the program
// ends as its close button would end it. Without Xlib, nothing is ever lost this way.
#pragma once

#include <SDL.h>

namespace veltra::host {

// Called before SDL starts its video. SDL keeps the error handler it finds (passing on the
// errors it does not want) and puts it back when it stops.
//   - a protocol error about the watched window, or any error once the display is lost, counts
//     as the loss; so does a broken connection, whose display is then left as Xlib leaves a
//     dead one: every later call on it returns at once;
//   - a BadWindow error of a SendEvent is ignored: a message sent to a window just destroyed;
//   - every other error goes on to the handler that was there.
void installX11ErrorHandlers();

// The window whose destruction is the loss of the display, from its creation until it closes;
// its connection's broken-connection exit is disarmed.
void watchWindow(SDL_Window* window);
void stopWatchingWindow();

// Main thread, with SDL_SYSWMEVENT enabled: whether the event is the destruction of the
// watched window by someone else; notes the loss when it is.
void noteWindowDestroyed(const SDL_Event& event);

enum class DisplayLoss : int { NoLoss, WindowDestroyed, ConnectionBroken };
// Whether (and how) the display was lost. Once lost, SDL's video must not be used again, not
// even to close it: the calls would go to a dead connection.
DisplayLoss displayLoss();

}  // namespace veltra::host
