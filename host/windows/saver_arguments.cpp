/*
 * Reads a screen saver's command line into a mode and a window handle, or a reason for refusing
 * it. parseSaverArguments splits off the letter and the handle's text, turns away leftover
 * arguments, then applies each letter's own rules. refuse starts from a new result, so a refusal
 * carries no half-set mode or window.
 */
#include "host/windows/saver_arguments.h"

#include <cctype>
#include <charconv>

namespace veltra::host {

namespace {

// A window handle in decimal, as Windows writes it (some callers write it in 0x hex).
bool parseHandle(const std::string& text, std::uint64_t& handle) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, handle, hex ? 16 : 10);
  // The whole text must be one nonzero number that fits: "1234" and "0x4D2" both give 1234, while
  // "12ab" stops at the a and fails.
  return first != last && error == std::errc() && end == last && handle != 0;
}

SaverArguments refuse(std::string reason) {
  SaverArguments refused;
  refused.refusal = std::move(reason);
  return refused;
}

}  // namespace

SaverArguments parseSaverArguments(const std::vector<std::string>& arguments) {
  SaverArguments result;
  if (arguments.empty()) return result;
  const std::string& first = arguments[0];
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-'))
    return refuse("not a screen saver argument: '" + first + "' (give /s, /p HWND or /c)");
  // The cast matters: tolower is undefined for a negative char.
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
  std::string handle;
  // How many arguments belong to the switch: 2 for "/p 1234", 1 for "/p:1234". After /s nothing is
  // taken as a handle, so a second argument is refused as one too many.
  std::size_t used = 1;
  if (first.size() > 2) {
    if (first[2] != ':')
      return refuse("not a screen saver argument: '" + first + "' (give /s, /p HWND or /c)");
    // A bare "/p:" or "/c:" leaves the handle empty, which counts as none given: /p refuses that,
    // /c accepts it.
    handle = first.substr(3);
  } else if (arguments.size() > 1 && letter != 's') {
    handle = arguments[1];
    used = 2;
  }
  if (arguments.size() > used)
    return refuse("too many arguments after '" + first + "': '" + arguments[used] + "'");
  switch (letter) {
    case 's':
      if (first.size() > 2) return refuse("/s takes no window: '" + first + "'");
      result.mode = SaverMode::FullScreen;
      return result;
    case 'p':
      result.mode = SaverMode::Preview;
      if (handle.empty()) return refuse("/p wants the preview window's handle: /p HWND");
      if (!parseHandle(handle, result.window))
        return refuse("/p wants a window handle, not '" + handle + "'");
      return result;
    case 'c':
      result.mode = SaverMode::Settings;
      if (!handle.empty() && !parseHandle(handle, result.window))
        return refuse("/c wants a window handle, not '" + handle + "'");
      return result;
    default:
      return refuse("not a screen saver argument: '" + first + "' (give /s, /p HWND or /c)");
  }
}

}  // namespace veltra::host
