// The screen saver's display: the picture drawn with GDI into windows of its own, on the
// program's thread, which also takes the windows' messages at each frame.
//   full screen  one topmost window over every monitor, the cursor hidden; the picture on each
//                monitor, scaled by the largest whole factor that fits (scaled down on a
//                smaller one), centred on black. A key, a click, or the mouse moved further
//                than a few pixels ends the program in order (Windows' convention).
//   preview      the picture scaled down into the preview window that Windows hands over;
//                when that window goes (a hidden child of it goes too, and it is looked for
//                at each frame), the program ends in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/ports.h"

namespace veltra::host {

class SaverDisplay final : public Display {
 public:
  // How far the mouse may move before it ends the full-screen saver (in pixels, either way).
  static constexpr int MouseSlack = 4;

  // preview: the window to draw into (0: full screen). end: asks the program for its orderly
  // end (from this thread, inside present).
  SaverDisplay(std::uint64_t preview, std::function<void()> end);
  ~SaverDisplay() override;
  SaverDisplay(const SaverDisplay&) = delete;
  SaverDisplay& operator=(const SaverDisplay&) = delete;

  bool openGraphics() override;
  void present(const Screen& screen, Moment moment) override;
  void closeGraphics(const Screen& screen) override;

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

// True when handle names a window that exists now.
bool windowExists(std::uint64_t handle);

}  // namespace veltra::host
