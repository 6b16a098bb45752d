// A coarse record of where the screen has been written since a display last looked: per band
// of 4 pixel rows, one bit for each column of 16 pixels that may hold a change. A display then
// sends only those tiles of 16x4 pixels, without comparing the screen with a copy of what it
// shows (reading that copy, out of the cache by the next frame, was most of a frame's cost).
// The program's lines change about 4300 blocks of 16 pixels in a row a frame; bands of 4 rows
// mark about 4900, bands of 16 rows 6300.
//
// The record is an observer of the screen's writes (runtime/screen.h), installed in the
// graphics record only for a display that follows it (the screensaver's window): without one,
// a write costs one test of a null pointer. A tile may be marked without a change in it, never
// the reverse: every write into Screen::pixels is reported with what it covers.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/screen.h"

namespace veltra::host {

inline constexpr int DamageBandRows = 4;
inline constexpr int DamageColumnPixels = 16;
inline constexpr int DamageBands = 480 / DamageBandRows;        // of the 640x480 screen
inline constexpr int DamageColumns = 640 / DamageColumnPixels;  // bits 0 to 39 of a band
inline constexpr std::uint64_t AllDamageColumns = (std::uint64_t{1} << DamageColumns) - 1;

struct ScreenDamage;
// The inclusive rectangle of pixels, which lies on the screen.
void markDamagedArea(ScreenDamage& damage, int left, int top, int right, int bottom);
void markWholeScreenDamaged(ScreenDamage& damage);
// A clipped line from (x0, y0) to (x1, y1), both on the screen: the tiles that its pixels can
// lie in, band by band, not its bounding box (a long diagonal crosses one or two tiles of a
// band).
void markLineDamaged(ScreenDamage& damage, int x0, int y0, int x1, int y1);
void clearDamage(ScreenDamage& damage);

struct ScreenDamage final : ScreenWriteObserver {
  std::array<std::uint64_t, DamageBands> bands{};  // bit c: pixels 16c to 16c + 15 of the band

  void areaWritten(int left, int top, int right, int bottom) override {
    markDamagedArea(*this, left, top, right, bottom);
  }
  void lineWritten(int x0, int y0, int x1, int y1) override {
    markLineDamaged(*this, x0, y0, x1, y1);
  }
};

}  // namespace veltra::host
