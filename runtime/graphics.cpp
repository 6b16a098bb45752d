#include "runtime/graphics.h"

#include <cstring>

#include "runtime/runtime.h"

namespace veltra {

const std::array<DacColour, 16> defaultPalette = {{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

void setGraphicsMode(Runtime& rt, std::int16_t mode) {
  GraphicsState& g = rt.graphics;
  if (g.screenMode == GraphicsMode12 && mode == GraphicsMode12) return;
  if (mode != GraphicsMode12 || !rt.host.display->openGraphics()) raiseError(IllegalFunctionCall);
  rt.lifetime.screenUsed = true;
  g.width = ScreenWidth;
  g.height = ScreenHeight;
  g.maximumColour = 15;
  g.textColumns = 80;
  g.textRows = 30;
  g.foregroundColour = 15;
  rt.text.windowTop = 1;
  rt.text.windowBottom = static_cast<std::uint8_t>(g.textRows - 1);
  g.screenMode = GraphicsMode12;
  std::memset(g.screen.pixels, 0, sizeof g.screen.pixels);
  rt.text.cursorRow = 1;
  rt.text.cursorColumn = 1;
  g.clipRect = ClipRect{0, ScreenWidth - 1, 0, ScreenHeight - 1};
}

// Placeholder rasteriser (to be replaced by the exact clipping and stepping).
void drawLine(GraphicsState& g, Single firstX, Single firstY, Single secondX, Single secondY,
              std::int16_t colour, std::uint16_t, std::int16_t) {
  if (g.screenMode != GraphicsMode12) raiseError(IllegalFunctionCall);
  const int x0 = static_cast<std::int16_t>(numeric::roundToInt32(firstX));
  const int y0 = static_cast<std::int16_t>(numeric::roundToInt32(firstY));
  const int x1 = static_cast<std::int16_t>(numeric::roundToInt32(secondX));
  const int y1 = static_cast<std::int16_t>(numeric::roundToInt32(secondY));
  const auto c = static_cast<std::uint8_t>(colour & 0xFF) > 15 ? 15 : (colour & 0xFF);
  if (x0 >= 0 && x0 < ScreenWidth && y0 >= 0 && y0 < ScreenHeight) g.screen.pixels[y0][x0] = c;
  if (x1 >= 0 && x1 < ScreenWidth && y1 >= 0 && y1 < ScreenHeight) g.screen.pixels[y1][x1] = c;
}

}  // namespace veltra
