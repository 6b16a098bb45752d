// The system a text is written for. The Windows edition has no X11 or Wayland modes, its
// printer is LPT1 and its documentation is README.txt beside the program; the man page and the
// README are the POSIX edition's.
#pragma once

#include <cstdint>

namespace veltra::app {

enum class Edition : std::uint8_t { Posix, Windows };

#ifdef _WIN32
inline constexpr Edition ThisEdition = Edition::Windows;
#else
inline constexpr Edition ThisEdition = Edition::Posix;
#endif

}  // namespace veltra::app
