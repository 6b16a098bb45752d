/*
 * Splits the page's packed parameter list into pairs, turns pairs into command-line arguments and
 * environment entries, and rewords option errors for the page. The two name tables decide both
 * whether a parameter takes a value and which options lose their dashes in a message. Values are
 * passed on as they are.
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

}  // namespace

std::optional<WebArguments> argumentsOfParameters(
    const std::vector<std::pair<std::string, std::string>>& parameters, std::string& error) {
  WebArguments out;
  for (const auto& [name, value] : parameters) {
    if (name == SoftwareEngineParameter) {
      out.environment.push_back(name + "=" + value);
    } else if (among(ValueParameters, name)) {
      // Name and value go as two arguments: clock=5 gives --clock, then 5. An empty value still
      // takes its place.
      out.arguments.push_back("--" + name);
      out.arguments.push_back(value);
    } else if (among(FlagParameters, name)) {
      // A bare unpaced and unpaced= both pass, since splitParameters gives either an empty value.
      if (!value.empty()) {
        error = name + " takes no value, not '" + value + "'";
        return std::nullopt;
      }
      out.arguments.push_back("--" + name);
    } else {
      error = "unknown parameter '" + name + "' (known: clock, frames, keys, unpaced, fps, NO87)";
      return std::nullopt;
    }
  }
  return out;
}

std::string parameterMessage(std::string_view optionError) {
  std::string message(optionError);
  for (std::size_t at = message.find("--"); at != std::string::npos; at = message.find("--", at)) {
    const std::string_view rest = std::string_view(message).substr(at + 2);
    bool named = false;
    for (const std::string_view n : ValueParameters) named = named || rest.starts_with(n);
    for (const std::string_view n : FlagParameters) named = named || rest.starts_with(n);
    // After an erasure the search resumes at the same place; otherwise it must step past the
    // dashes, or it would find them again forever.
    if (named)
      message.erase(at, 2);
    else
      at += 2;
  }
  return message;
}

std::vector<std::pair<std::string, std::string>> splitParameters(std::string_view packed) {
  std::vector<std::pair<std::string, std::string>> parameters;
  while (!packed.empty()) {
    const std::size_t end = packed.find('\0');
    const std::string_view pair = packed.substr(0, end);
    // Only the first '=' divides: keys=a=b gives keys and a=b.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
      parameters.emplace_back(std::string(pair), std::string());
    else
      parameters.emplace_back(std::string(pair.substr(0, equals)),
                              std::string(pair.substr(equals + 1)));
    // The last pair may lack its NUL. Without this break, npos + 1 would wrap to 0 and the loop
    // would never end.
    if (end == std::string_view::npos) break;
    packed.remove_prefix(end + 1);
  }
  return parameters;
}

}  // namespace veltra::host::web
