/*
 * Carries the run time's output, printing, time and waiting over to the page's functions,
 * converting units and types on the way. Keys are the exception: WebKeys polls its own buffer and
 * gives up a frame between looks.
 */
#include "host/web/web_services.h"

#include "host/web/page.h"
#include "runtime/errors.h"

namespace veltra::host::web {

void WebConsole::writeOutput(const std::uint8_t* bytes, std::size_t count) {
  pageWriteOutput(bytes, count);
}

std::uint16_t WebPrinter::write(const std::uint8_t* bytes, std::size_t count) {
  pagePrint(bytes, count);
  return 0;
}

TimeOfDay WebClock::timeOfDay() {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  pageTimeOfDay(hours, minutes, seconds, hundredths);
  // A leap second reads as :59, as the PC's clock has no :60.
  if (seconds > 59) seconds = 59;
  return TimeOfDay{static_cast<std::uint8_t>(hours), static_cast<std::uint8_t>(minutes),
                   static_cast<std::uint8_t>(seconds), static_cast<std::uint8_t>(hundredths)};
}

void WebDelay::pause(std::chrono::milliseconds duration) {
  pageSleep(static_cast<double>(duration.count()));
}

PaceClock::time_point WebPaceClock::now() {
  const std::chrono::duration<double, std::milli> since(pageNow());
  return time_point(std::chrono::duration_cast<duration>(since));
}

void WebPaceClock::sleepUntil(time_point when) {
  const std::chrono::duration<double, std::milli> left = when - now();
  // A moment already reached returns at once, without a sleep of zero or negative length.
  if (left.count() > 0) pageSleep(left.count());
}

KeyRecord WebKeys::waitForKey() {
  for (;;) {
    KeyRecord key;
    // The buffer is looked at before the end request, so keys already typed are handed out first.
    if (buffer_.takeKey(key)) return key;
    if (endRequested_) endProgram();
    pageAwaitFrame();
  }
}

}  // namespace veltra::host::web
