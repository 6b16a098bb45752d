/*
 * Sorts the page's parameters into command-line arguments and environment entries, and words
 * option errors in the page's terms. parameterList cuts the packed bytes into names and values,
 * argumentsOfParameters checks each pair and places it by the name tables below, and
 * parameterMessage uses the same tables to find the options it renames. Parameters are views into
 * the caller's bytes, which must outlive them; the arguments built from them are copies.
 */
#include "host/web/web_parameters.h"

namespace veltra::host::web {

namespace {

constexpr std::string_view ValueParameters[] = {"clock", "frames", "keys", "fps"};
constexpr std::string_view FlagParameters[] = {"unpaced"};
constexpr std::string_view SoftwareEngineParameter = "NO87";

template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  for (const std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Empty when the name and the value can be taken as they are; else why not.
std::string unfitParameter(std::string_view name, std::string_view value) {
  // Tested before the name is copied, so an over-long name never ends up in a message.
  if (name.size() > LongestParameter) return "a parameter's name is over-long";
  const std::string named = name.empty() ? std::string("a parameter") : std::string(name);
  if (name.find('\0') != std::string_view::npos)
    return "a parameter's name holds a NUL byte (%00), which no command line can carry";
  if (value.find('\0') != std::string_view::npos)
    return named + " holds a NUL byte (%00), which no command line can carry";
  if (value.size() > LongestParameter) {
    return named + " is " + std::to_string(value.size()) + " bytes long, more than the " +
           std::to_string(LongestParameter) + " a value may be";
  }
  return {};
}

// A flag's value: none, 1 or true set it; 0 or false clear it.
std::optional<bool> flagValue(std::string_view value) {
  if (value.empty() || value == "1" || value == "true") return true;
  if (value == "0" || value == "false") return false;
  return std::nullopt;
}

}  // namespace

std::optional<WebArguments> argumentsOfParameters(const std::vector<Parameter>& parameters,
                                                  std::string& error) {
  WebArguments out;
  bool unpaced = false;
  for (const auto& [name, value] : parameters) {
    // Also clears a reason left from before: a fit pair gives an empty string. With no parameters
    // at all, error stays as the caller passed it.
    error = unfitParameter(name, value);
    if (!error.empty()) return std::nullopt;
    if (name == SoftwareEngineParameter) {
      out.environment.push_back(std::string(name) + "=" + std::string(value));
    } else if (among(ValueParameters, name)) {
      // Option and value go out as two arguments: fps with 30 becomes "--fps", "30". The value's
      // meaning is not checked here, and an empty value still goes out as an empty argument.
      out.arguments.push_back("--" + std::string(name));
      out.arguments.emplace_back(value);
    } else if (among(FlagParameters, name)) {
      const std::optional<bool> on = flagValue(value);
      if (!on) {
        error = std::string(name) + " is a flag: no value, 1 or true (0 or false: off), not '" +
                std::string(value) + "'";
        return std::nullopt;
      }
      unpaced = *on;  // given twice, the last one wins, as with options
    } else {
      error = "unknown parameter '" + std::string(name) +
              "' (known: clock, frames, keys, unpaced, fps, NO87)";
      return std::nullopt;
    }
  }
  // Added after the loop, so the flag appears at most once and last: unpaced=1 followed by
  // unpaced=0 adds nothing.
  if (unpaced) out.arguments.emplace_back("--unpaced");
  return out;
}

std::string parameterMessage(std::string_view optionError) {
  std::string message(optionError);
  // Erasing leaves at on the option's name, while other dashes are stepped over, so the search
  // moves on either way: "--fps" becomes "fps", "--other" stays.
  for (std::size_t at = message.find("--"); at != std::string::npos; at = message.find("--", at)) {
    const std::string_view rest = std::string_view(message).substr(at + 2);
    bool named = false;
    for (const std::string_view n : ValueParameters) named = named || rest.starts_with(n);
    for (const std::string_view n : FlagParameters) named = named || rest.starts_with(n);
    if (named)
      message.erase(at, 2);
    else
      at += 2;
  }
  return message;
}

std::vector<Parameter> parameterList(const char* bytes, const std::uint32_t* lengths,
                                     std::size_t count) {
  std::vector<Parameter> parameters;
  parameters.reserve(count);
  // Runs through bytes without separators: lengths 3, 2, 4, 1 over "fps30keysa" give fps=30 and
  // keys=a, with at going 0, 3, 5, 9, 10. lengths must hold 2 * count entries whose sum stays
  // within bytes.
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name(bytes + at, lengths[2 * i]);
    at += lengths[2 * i];
    const std::string_view value(bytes + at, lengths[2 * i + 1]);
    at += lengths[2 * i + 1];
    parameters.emplace_back(name, value);
  }
  return parameters;
}

}  // namespace veltra::host::web
