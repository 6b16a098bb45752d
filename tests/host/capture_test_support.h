// Shared by the capture tests: a scratch folder, and a recording decoded with giflib and played
// back into screens of colour numbers.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/screen.h"

namespace veltra::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "veltra-capture-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  // The names in the folder, hidden ones included.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(path)) found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
};

// The colour number of an RGB entry of a GIF colour table; -1 for none of the palette's.
inline int paletteColourOf(const GifColorType& rgb) {
  for (int c = 0; c < 16; ++c) {
    const DacColour p = defaultPalette[static_cast<std::size_t>(c)];
    if (eightBitIntensity(p.red) == rgb.Red && eightBitIntensity(p.green) == rgb.Green &&
        eightBitIntensity(p.blue) == rgb.Blue)
      return c;
  }
  return -1;
}

struct PlayedGif {
  bool read = false;
  int width = 0, height = 0, globalColours = 0, loopCount = -1;
  std::vector<std::unique_ptr<Screen>> screens;  // the picture after each frame
  std::vector<int> delays;                       // each frame's, in hundredths
  std::vector<int> disposals;
  bool everyColourOfThePalette = true;  // every table entry is one of the palette's colours
};

// Reads the file with giflib and plays its frames one after the other on one screen.
inline PlayedGif playGif(const std::string& path) {
  PlayedGif played;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return played;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return played;
  }
  played.read = true;
  played.width = gif->SWidth;
  played.height = gif->SHeight;
  played.globalColours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  if (gif->ImageCount > 0) {
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
      const ExtensionBlock& b = first.ExtensionBlocks[i];
      const ExtensionBlock& d = first.ExtensionBlocks[i + 1];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0" &&
          d.ByteCount == 3 && d.Bytes[0] == 1)
        played.loopCount = d.Bytes[1] | d.Bytes[2] << 8;
    }
  }
  auto canvas = std::make_unique<Screen>();
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, f, &control);
    played.delays.push_back(control.DelayTime);
    played.disposals.push_back(control.DisposalMode);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    int colourOf[256];
    for (int i = 0; i < 256; ++i) colourOf[i] = -1;
    for (int i = 0; map && i < map->ColorCount; ++i) {
      colourOf[i] = paletteColourOf(map->Colors[i]);
      if (colourOf[i] < 0) played.everyColourOfThePalette = false;
    }
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        canvas->pixels[d.Top + y][d.Left + x] = static_cast<std::uint8_t>(colourOf[index] & 0xFF);
      }
    }
    played.screens.push_back(std::make_unique<Screen>(*canvas));
  }
  DGifCloseFile(gif, &error);
  return played;
}

}  // namespace veltra::testing
