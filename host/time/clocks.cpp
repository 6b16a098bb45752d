/*
 * Reads the host's local time of day to a hundredth of a second, and parses a time of day from
 * text.
 */
#include "host/time/clocks.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/time.h>
#endif

#include <ctime>

namespace veltra::host {

#ifdef _WIN32
TimeOfDay LocalClock::timeOfDay() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  TimeOfDay t;
  t.hours = static_cast<std::uint8_t>(local.wHour);
  t.minutes = static_cast<std::uint8_t>(local.wMinute);
  t.seconds = static_cast<std::uint8_t>(local.wSecond > 59 ? 59 : local.wSecond);
  t.hundredths = static_cast<std::uint8_t>(local.wMilliseconds / 10);
  return t;
}
#else
TimeOfDay LocalClock::timeOfDay() {
  timeval now{};
  // One reading supplies both the seconds and the hundredths, so they cannot straddle a second's
  // change.
  gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  TimeOfDay t;
  t.hours = static_cast<std::uint8_t>(local.tm_hour);
  t.minutes = static_cast<std::uint8_t>(local.tm_min);
  // A leap second reads as :59, as the PC's clock has no :60.
  t.seconds = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // Cut off, not rounded: 999999 microseconds give 99, never 100.
  t.hundredths = static_cast<std::uint8_t>(now.tv_usec / 10000);
  return t;
}
#endif

namespace {
// The caller makes sure that at + 1 lies within the text. "07" gives 7; a character that is no
// digit gives -1, which the caller's range checks reject.
int twoDigits(std::string_view text, std::size_t at) {
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}
}  // namespace

std::optional<TimeOfDay> parseTimeOfDay(std::string_view text) {
  // The length is checked first, so the fixed positions below exist.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return {};
  const int h = twoDigits(text, 0), m = twoDigits(text, 3), s = twoDigits(text, 6),
            c = twoDigits(text, 9);
  // The hundredths need no upper check: two digits give 99 at most.
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || c < 0) return {};
  return TimeOfDay{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                   static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(c)};
}

}  // namespace veltra::host
