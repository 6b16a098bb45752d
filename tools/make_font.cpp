// Placeholder generator: writes an empty glyph table.
#include <cstdio>
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "#include \"runtime/font.h\"\nnamespace veltra {\nconst std::uint8_t consoleGlyphs[256][GlyphHeight] = {};\n}\n");
  std::fclose(out);
  return 0;
}
