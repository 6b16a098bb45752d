#include "runtime/graphics.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/runtime.h"

namespace veltra {

const std::array<DacColour, 16> defaultPalette = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

void setGraphicsMode(Runtime& rt, std::int16_t mode) {
  GraphicsState& g = rt.graphics;
  if (g.screenMode == GraphicsMode12 && mode == GraphicsMode12) return;
  // The display is asked before anything changes, so that a refusal leaves the text screen in
  // force for the error report.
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
  if (g.damage.tracked) markWholeScreenDamaged(g.damage);
  rt.text.cursorRow = 1;
  rt.text.cursorColumn = 1;
  g.clipRect = ClipRect{0, ScreenWidth - 1, 0, ScreenHeight - 1};
}

namespace {

// A line endpoint after conversion: 16-bit values, held wider so that differences are exact.
struct Point {
  int x, y;
};

// Rounded to a 32-bit integer (ties to even; out of range is error 6), then only the low 16
// bits are kept, read as signed: 65546 addresses 10, 40000 addresses -25536.
int convertCoordinate(Single value) {
  return static_cast<std::int16_t>(numeric::roundToInt32(value));
}

// Only the low byte counts; above 15 it is clamped, not masked (16 and 255 give 15, 256 gives 0).
std::uint8_t clampColour(std::int16_t colour) {
  const auto low = static_cast<std::uint8_t>(colour & 0xFF);
  return low > 15 ? std::uint8_t{15} : low;
}

enum Outcode : unsigned { Left = 1, Right = 2, Top = 4, Bottom = 8 };

unsigned outcode(Point p, const ClipRect& r) {
  unsigned code = 0;
  if (p.x < r.xMin) code |= Left;
  if (p.x > r.xMax) code |= Right;
  if (p.y < r.yMin) code |= Top;
  if (p.y > r.yMax) code |= Bottom;
  return code;
}

// Whether a 32-by-16-bit division with this dividend may not fit its 16-bit quotient: the
// dividend has more than 14 significant bits more than the divisor.
bool quotientTooWide(std::int64_t dividend, std::int64_t divisor) {
  const auto magnitude = [](std::int64_t v) { return static_cast<std::uint64_t>(v < 0 ? -v : v); };
  return std::bit_width(magnitude(dividend)) > std::bit_width(magnitude(divisor)) + 14;
}

// R(along * across, span): the offset along one axis at which the line crosses an edge that
// lies `across` away on the other axis; nearest, an exact half away from zero.
//
// Worked in two 16-bit divisions: along / span gives a quotient q (truncated) and a remainder
// r; 2 * r * across / span then gives twice the rest, r * across / span, truncated. q * across
// and the rest always share their sign, so rounding the rest alone rounds the whole. Either
// division that could overflow its 16-bit quotient stops the program with error 6; the
// magnitudes compared are those of the exact differences.
int edgeOffset(int along, int span, int across) {
  const int quotient = along / span;
  const int remainder = along % span;
  const std::int64_t twiceFraction = 2 * std::int64_t{remainder} * across;
  if (quotientTooWide(along, span) || quotientTooWide(twiceFraction, span)) raiseError(Overflow);
  const auto halves = static_cast<int>(twiceFraction / span);  // |halves| < 2 * |across|
  const int rounded = halves >= 0 ? (halves + 1) / 2 : -((1 - halves) / 2);
  return quotient * across + rounded;
}

// Moves `a` onto the edge named by `code` (one outcode bit), along the line towards `b`, both
// taken at their current positions.
void moveOntoEdge(Point& a, Point b, unsigned code, const ClipRect& r) {
  if (code == Left || code == Right) {
    const int edge = code == Left ? r.xMin : r.xMax;
    a.y += edgeOffset(b.y - a.y, b.x - a.x, edge - a.x);
    a.x = edge;
  } else {
    const int edge = code == Top ? r.yMin : r.yMax;
    a.x += edgeOffset(b.x - a.x, b.y - a.y, edge - a.y);
    a.y = edge;
  }
}

// Cuts the line to the clipping rectangle. The endpoint outside is moved onto the edge of its
// lowest outcode bit, one edge at a time, each move computed from where both endpoints stand
// now. False when nothing of the line is left.
bool clipLine(Point& a, Point& b, const ClipRect& r) {
  unsigned codeA = outcode(a, r);
  unsigned codeB = outcode(b, r);
  for (;;) {
    if ((codeA | codeB) == 0) return true;
    if ((codeA & codeB) != 0) return false;
    if (codeA == 0) {
      std::swap(a, b);
      std::swap(codeA, codeB);
    }
    moveOntoEdge(a, b, codeA & (~codeA + 1), r);
    codeA = outcode(a, r);
  }
}

void fillRow(Screen& s, int y, int x0, int x1, std::uint8_t c) {
  std::memset(&s.pixels[y][x0], c, static_cast<std::size_t>(x1 - x0 + 1));
}

void fillColumn(Screen& s, int x, int y0, int y1, std::uint8_t c) {
  if (y1 < y0) std::swap(y0, y1);
  for (int y = y0; y <= y1; ++y) s.pixels[y][x] = c;
}

// Pixel k of a line (k = 0 to major) lies k steps along the major axis and
// f(k) = floor(k*minor/major + 3/4) = floor((4*k*minor + 3*major) / (4*major)) steps along the
// minor one: the minor coordinate advances once the exact line lies a quarter pixel or more
// beyond it.
//
// f(k) is kept as a fixed-point number instead of an error term, so that no step depends on a
// comparison (where the minor steps fall is data that a branch predictor cannot learn). With
// d = 4*major and the reciprocal c = ceil(2^FractionBits / d) = (2^FractionBits + e) / d,
// 0 <= e < d, the value n*c >> FractionBits is floor(n/d) exactly as long as n*e < 2^FractionBits:
// the excess n*e / (d * 2^FractionBits) then stays below the 1/d that separates n/d from the
// next integer. Here n = 4*k*minor + 3*major and each step adds 4*minor*c.
constexpr int FractionBits = 40;
constexpr std::int64_t LongestMajor = ScreenWidth - 1;  // a clipped line lies on the screen
static_assert((4 * LongestMajor * LongestMajor + 3 * LongestMajor) * (4 * LongestMajor) <
                  (std::int64_t{1} << FractionBits),
              "the fixed-point minor coordinate must stay exact for the longest line");

struct MinorCoordinate {
  std::uint64_t position;  // (4*k*minor + 3*major) * c
  std::uint64_t advance;   // 4*minor * c, added per step along the major axis
};

// c for every major length a stepped line can have (1 to LongestMajor; a single point is a row
// fill), so that no line waits for a division.
constexpr auto fixedPointReciprocals = [] {
  std::array<std::uint64_t, LongestMajor + 1> table{};
  for (std::size_t major = 1; major <= LongestMajor; ++major) {
    const std::uint64_t divisor = std::uint64_t{4} * major;
    table[major] = ((std::uint64_t{1} << FractionBits) + divisor - 1) / divisor;
  }
  return table;
}();

MinorCoordinate minorCoordinate(int major, int minor) {
  const std::uint64_t reciprocal = fixedPointReciprocals[static_cast<std::size_t>(major)];
  return {3 * static_cast<std::uint64_t>(major) * reciprocal,
          4 * static_cast<std::uint64_t>(minor) * reciprocal};
}

// Lights pixels 0 to 3 from `pixel` on, pixel j at j * majorStep + f(j) * minorStep, with the
// minor coordinate at pixel 0 given.
inline void lightBlock(std::uint8_t* pixel, std::uint64_t position, std::uint64_t advance,
                       std::ptrdiff_t majorStep, std::ptrdiff_t minorStep, std::uint8_t c) {
  const auto minorOffset = [&](std::uint64_t p) {
    return static_cast<std::ptrdiff_t>(p >> FractionBits) * minorStep;
  };
  pixel[minorOffset(position)] = c;
  pixel[majorStep + minorOffset(position + advance)] = c;
  pixel[2 * majorStep + minorOffset(position + 2 * advance)] = c;
  pixel[3 * majorStep + minorOffset(position + 3 * advance)] = c;
}

// Lights major + 1 pixels from `pixel`, pixel k at k * majorStep + f(k) * minorStep.
//
// Four pixels at a time, so that a pixel costs little more than its store. The first block is
// pixels 0 to 3, and the others are counted back from the last pixel, so that where the count
// is not a multiple of four the first two blocks overlap: those pixels are stored twice in the
// same colour, which leaves the screen as one store does. That spares every line a dispatch on
// the remainder of its length, data that a branch predictor cannot learn.
void stepLine(std::uint8_t* pixel, int major, int minor, std::ptrdiff_t majorStep,
              std::ptrdiff_t minorStep, std::uint8_t c) {
  constexpr int BlockPixels = 4;
  const MinorCoordinate f = minorCoordinate(major, minor);
  const int count = major + 1;
  if (count < BlockPixels) [[unlikely]] {
    std::uint64_t position = f.position;
    for (int k = 0; k < count; ++k, position += f.advance, pixel += majorStep)
      pixel[static_cast<std::ptrdiff_t>(position >> FractionBits) * minorStep] = c;
    return;
  }
  lightBlock(pixel, f.position, f.advance, majorStep, minorStep, c);
  const int next = (count - 1) % BlockPixels + 1;  // 1 to 4: count - next is a multiple of 4
  std::uint64_t position = f.position + static_cast<std::uint64_t>(next) * f.advance;
  pixel += next * majorStep;
  for (int k = next; k < count; k += BlockPixels) {
    lightBlock(pixel, position, f.advance, majorStep, minorStep, c);
    position += BlockPixels * f.advance;
    pixel += BlockPixels * majorStep;
  }
}

// Draws the clipped line from the endpoint with the smaller x. Ties of |dy| and dx (the single
// point and the exact diagonal) take y as the major axis.
void rasterise(Screen& s, Point p, Point q, std::uint8_t c) {
  // The endpoints ordered by a mask rather than a branch: which one comes first is as good as
  // random from line to line.
  const int swapMask = -static_cast<int>(q.x < p.x);
  const int swapX = (p.x ^ q.x) & swapMask, swapY = (p.y ^ q.y) & swapMask;
  const Point first{p.x ^ swapX, p.y ^ swapY};
  const Point last{q.x ^ swapX, q.y ^ swapY};
  const int dx = last.x - first.x;
  const int dy = last.y - first.y;
  if (dy == 0) return fillRow(s, first.y, first.x, last.x, c);
  if (dx == 0) return fillColumn(s, first.x, first.y, last.y, c);
  const std::ptrdiff_t rowStep = dy < 0 ? -ScreenWidth : ScreenWidth;
  std::uint8_t* start = &s.pixels[first.y][first.x];
  const int ady = std::abs(dy);
  if (ady >= dx)
    stepLine(start, ady, dx, rowStep, 1, c);
  else
    stepLine(start, dx, ady, 1, rowStep, c);
}

}  // namespace

// The pattern is always solid and the shape always a plain line in this program; other forms
// are drawn as the plain solid line.
void drawLine(GraphicsState& g, Single firstX, Single firstY, Single secondX, Single secondY,
              std::int16_t colour, std::uint16_t, std::int16_t) {
  if (g.screenMode != GraphicsMode12) raiseError(IllegalFunctionCall);
  // The elements of a braced list are evaluated in order: first point x, y, then the second.
  Point a{convertCoordinate(firstX), convertCoordinate(firstY)};
  Point b{convertCoordinate(secondX), convertCoordinate(secondY)};
  const std::uint8_t c = clampColour(colour);
  if (!clipLine(a, b, g.clipRect)) return;
  rasterise(g.screen, a, b, c);
  if (g.damage.tracked) markLineDamaged(g.damage, a.x, a.y, b.x, b.y);
}

}  // namespace veltra
