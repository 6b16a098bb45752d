// The real-time clock: the host's local time, or a fixed time of day (--clock).
#pragma once

#include <optional>
#include <string_view>

#include "runtime/ports.h"

namespace veltra::host {

class LocalClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimeOfDay time) : time_(time) {}
  TimeOfDay timeOfDay() override { return time_; }

 private:
  TimeOfDay time_;
};

// Parses HH:MM:SS.cc exactly (two digits each; 00-23, 00-59, 00-59, 00-99).
std::optional<TimeOfDay> parseTimeOfDay(std::string_view text);

}  // namespace veltra::host
