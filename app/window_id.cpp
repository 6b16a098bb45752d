/*
 * Strips an optional 0x, then accepts the rest only if one unsigned parse consumes all of it.
 */
#include "app/window_id.h"

#include <charconv>
#include <cstdint>

namespace veltra::app {

std::optional<unsigned long> parseWindowId(std::string_view text) {
  int base = 10;
  // A bare 0x keeps base 10, so the parse stops at the x and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The 64-bit value can hold 0x100000000, which the range check then refuses.
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 0xFFFFFFFF)
    return std::nullopt;
  return static_cast<unsigned long>(value);
}

}  // namespace veltra::app
