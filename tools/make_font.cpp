// Build-time generator of the glyph table: reads an 8x16 PSF1 console font (gzip-compressed)
// and writes a C++ source defining veltra::consoleGlyphs, one glyph per byte code 0..255.
//
// The console font is indexed by Unicode, not by code page: each byte is taken as a code page
// 437 character, turned into its Unicode code point and looked up in the font's Unicode table.
// A byte whose character the font lacks becomes an empty cell.
//
// Usage: make_font <font.psf.gz> <out.cpp>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int GlyphHeight = 16;

// Code page 437: the Unicode code point shown for each byte. 0x00 is the blank cell, 0x01 to
// 0x1F and 0x7F the graphic characters the PC's font shows for the control codes.
constexpr std::array<std::uint16_t, 256> Cp437ToUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// PSF1 header: magic 36h 04h, mode, bytes per glyph.
constexpr std::uint8_t Psf1Magic0 = 0x36, Psf1Magic1 = 0x04;
constexpr std::uint8_t Psf1Mode512 = 0x01;         // 512 glyphs instead of 256
constexpr std::uint8_t Psf1ModeTable = 0x02;       // a Unicode table follows the glyphs
constexpr std::uint8_t Psf1ModeSeq = 0x04;         // likewise (the table holds sequences)
constexpr std::uint16_t TableSeparator = 0xFFFE;   // multi-character sequences follow
constexpr std::uint16_t TableTerminator = 0xFFFF;  // end of one glyph's entries

struct Font {
  std::size_t glyphCount = 0;
  std::vector<std::uint8_t> bitmaps;                    // glyphCount * GlyphHeight bytes
  std::map<std::uint16_t, std::size_t> glyphOfUnicode;  // single code points only
};

bool fail(const std::string& message) {
  std::fprintf(stderr, "make_font: %s\n", message.c_str());
  return false;
}

bool readCompressed(const char* path, std::vector<std::uint8_t>& data) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return fail(std::string("cannot open the console font ") + path);
  std::uint8_t buffer[4096];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  const bool readError = got < 0;
  gzclose(file);
  if (readError) return fail(std::string("cannot decompress the console font ") + path);
  return true;
}

// Reads the Unicode table: for each glyph, its code points up to a separator or terminator
// (sequences after a separator describe combined characters and are skipped).
bool parseUnicodeTable(const std::vector<std::uint8_t>& data, std::size_t at, Font& font) {
  for (std::size_t glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (at + 2 > data.size()) return fail("the font's Unicode table is truncated");
      const auto unit = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
      at += 2;
      if (unit == TableTerminator) break;
      if (unit == TableSeparator) {
        inSequences = true;
        continue;
      }
      if (!inSequences) font.glyphOfUnicode.emplace(unit, glyph);
    }
  }
  return true;
}

bool parseFont(const std::vector<std::uint8_t>& data, Font& font) {
  if (data.size() < 4 || data[0] != Psf1Magic0 || data[1] != Psf1Magic1)
    return fail("the console font is not a PSF1 font");
  const std::uint8_t mode = data[2];
  if (data[3] != GlyphHeight) return fail("the console font's glyphs are not 8x16");
  if ((mode & (Psf1ModeTable | Psf1ModeSeq)) == 0)
    return fail("the console font has no Unicode table");
  font.glyphCount = (mode & Psf1Mode512) != 0 ? 512 : 256;
  const std::size_t bitmapBytes = font.glyphCount * GlyphHeight;
  if (data.size() < 4 + bitmapBytes) return fail("the console font's glyphs are truncated");
  font.bitmaps.assign(data.begin() + 4, data.begin() + 4 + static_cast<long>(bitmapBytes));
  return parseUnicodeTable(data, 4 + bitmapBytes, font);
}

std::array<std::uint8_t, GlyphHeight> glyphOfByte(const Font& font, int byte) {
  std::array<std::uint8_t, GlyphHeight> rows{};
  const auto found = font.glyphOfUnicode.find(Cp437ToUnicode[static_cast<std::size_t>(byte)]);
  if (found == font.glyphOfUnicode.end()) return rows;
  for (int row = 0; row < GlyphHeight; ++row)
    rows[static_cast<std::size_t>(row)] =
        font.bitmaps[found->second * GlyphHeight + static_cast<std::size_t>(row)];
  return rows;
}

std::string tableSource(const Font& font, const char* fontPath) {
  std::string out;
  out += "// Generated by tools/make_font from ";
  out += fontPath;
  out += ". Do not edit.\n#include \"runtime/font.h\"\n\nnamespace veltra {\n\n";
  out += "const std::uint8_t consoleGlyphs[256][GlyphHeight] = {\n";
  char cell[16];
  for (int byte = 0; byte < 256; ++byte) {
    std::snprintf(cell, sizeof cell, "    /* %02X */ {", byte);
    out += cell;
    const auto rows = glyphOfByte(font, byte);
    for (int row = 0; row < GlyphHeight; ++row) {
      std::snprintf(cell, sizeof cell, row == 0 ? "0x%02X" : ", 0x%02X",
                    rows[static_cast<std::size_t>(row)]);
      out += cell;
    }
    out += "},\n";
  }
  out += "};\n\n}  // namespace veltra\n";
  return out;
}

// Writes under a temporary name and renames it, so that a failed run leaves no partial table.
bool writeFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".partial";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return fail("cannot create " + temporary);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("cannot write " + path);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font <font.psf.gz> <out.cpp>\n");
    return 2;
  }
  std::vector<std::uint8_t> data;
  Font font;
  if (!readCompressed(argv[1], data) || !parseFont(data, font)) {
    std::fprintf(stderr,
                 "make_font: the glyph table needs the PSF1 8x16 console font %s "
                 "(Debian package console-setup-linux)\n",
                 argv[1]);
    return 1;
  }
  return writeFile(argv[2], tableSource(font, argv[1])) ? 0 : 1;
}
