// The display on the desktop's own layers through the wlr layer shell: the desktop's
// background (--wallpaper) or a screen saver over everything (--saver), one surface per output
// (or on one output named by the user), drawn with shared-memory buffers on the program thread.
//
// Each output shows the picture at the largest whole scale that fits its pixels, centred on
// black (its buffer is the output's size times its scale). A frame is drawn on every output
// whose compositor has asked for one (a frame callback); paced, the program waits until one
// has, so it runs at the output's refresh; unpaced or limited by --fps, outputs that have not
// asked skip the frame. Only the rows that changed are drawn and declared damaged.
//
// The background takes no input. The saver takes the keyboard (exclusively) and ends on a key,
// a button or pointer motion of more than a few pixels (host/wayland/saver_input.h): the
// program's own keys are not read. An output that goes away, or whose surface the compositor
// closes, loses its surface; when no output is left, or the connection breaks (said in one line
// on standard error), onGone asks for the end (once).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/ports.h"

namespace veltra::host {

struct LayerSettings {
  bool saver = false;  // the overlay layer with the keyboard; else the background layer
  std::string output;  // empty: every output
  bool paced = true;   // wait for the compositor's frame callbacks
};

class LayerDisplay final : public Display {
 public:
  // onGone and onInput run on the program thread; stopWaiting says whether a paced wait should
  // give up (an end asked for from outside).
  LayerDisplay(LayerSettings settings, std::function<void()> onGone, std::function<void()> onInput,
               std::function<bool()> stopWaiting);
  ~LayerDisplay() override;
  LayerDisplay(const LayerDisplay&) = delete;
  LayerDisplay& operator=(const LayerDisplay&) = delete;

  // Connects to the compositor of WAYLAND_DISPLAY and finds the layer shell and the outputs.
  // False with one line in error, and nothing shown.
  bool connect(std::string& error);

  bool openGraphics() override;
  void present(const Screen& screen, Moment moment) override;
  // The surfaces go and the connection closes.
  void closeGraphics(const Screen& screen) override;

  struct Connection;  // libwayland's side, kept out of this header

 private:
  std::unique_ptr<Connection> c_;
};

}  // namespace veltra::host
