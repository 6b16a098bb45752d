// When the screen saver's input ends it (--saver, on the Wayland layers and in a window): a key
// pressed, a button pressed, or the pointer moved more than a few pixels from where it first
// stood on the saver (a desk's bump or a mouse's jitter does not end it); entering another
// output's surface is a move across outputs.
#pragma once

namespace veltra::host {

class SaverInput {
 public:
  // Pixels of the surface, in either direction, that the pointer may stray.
  static constexpr double Slack = 8.0;

  // The pointer is over a surface (an id of the caller's) at x, y; true: the saver ends.
  bool pointerAt(const void* surface, double x, double y) {
    if (surface_ == nullptr) {
      surface_ = surface;
      x_ = x;
      y_ = y;
      return false;
    }
    if (surface != surface_) return true;
    const double dx = x - x_, dy = y - y_;
    return dx * dx + dy * dy > Slack * Slack;
  }

 private:
  const void* surface_ = nullptr;
  double x_ = 0, y_ = 0;
};

}  // namespace veltra::host
