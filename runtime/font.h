// The 8x16 character cells: one glyph per byte code, row 0 at the top, the leftmost pixel in
// the most significant bit. Generated at build time from the console font (tools/make_font.cpp);
// a code without a glyph is an empty cell.
#pragma once

#include <cstdint>

namespace veltra {

inline constexpr int GlyphWidth = 8;
inline constexpr int GlyphHeight = 16;

extern const std::uint8_t consoleGlyphs[256][GlyphHeight];

}  // namespace veltra
