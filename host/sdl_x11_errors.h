// The X11 side of the window: one X error that must not end the process.
#pragma once

namespace veltra::host {

// A wake-up event that the program thread sends while the main thread waits reaches the window
// through a connection of its own, and the X server may take it only after the main thread's
// connection has destroyed the window. The error that follows is harmless, but Xlib's default
// handler would end the process: this makes that error alone ignored, and passes every other
// error on to the handler that was there. Called before SDL starts its video: SDL keeps the
// handler it finds and puts it back when it stops, and the error may only be read then, as the
// wake-up connection closes. Without Xlib it does nothing.
void tolerateLateWakeUps();

}  // namespace veltra::host
