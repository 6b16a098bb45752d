// The screen saver's one setting, kept per user in the registry (value
// ScreenSaverFramesPerSecond of the key HKEY_CURRENT_USER\Software\Veltra), and the small
// dialog that changes it.
#pragma once

#include <array>
#include <cstdint>

namespace veltra::host {

inline constexpr int DefaultSaverFramesPerSecond = 60;
// The choices the dialog offers; a value set by other means is taken when it is within the
// first and the last.
inline constexpr std::array<int, 7> SaverFramesPerSecondChoices{10, 15, 20, 30, 60, 120, 240};

// The user's choice, or the default when none is kept (or the kept one is out of range).
int savedFramesPerSecond();
bool saveFramesPerSecond(int framesPerSecond);

// Shows the settings, owned by window owner (0: none), until OK (the choice kept) or Cancel.
// Returns 0, or 1 when the choice could not be kept.
int showSaverSettings(std::uint64_t owner);

}  // namespace veltra::host
