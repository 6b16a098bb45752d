// The page's URL parameters as the native command line: clock, frames, keys, unpaced and fps
// mean what the options of the same names mean, and NO87 is the environment entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltra::host::web {

struct WebArguments {
  std::vector<std::string> arguments;    // the command line after the program name
  std::vector<std::string> environment;  // entries NAME=value
};

// The parameters in page order, decoded. Empty on a parameter that is unknown or wants no
// value, with the reason.
std::optional<WebArguments> argumentsOfParameters(
    const std::vector<std::pair<std::string, std::string>>& parameters, std::string& error);

// An option's error as the page says it: the options named by their parameters.
std::string parameterMessage(std::string_view optionError);

// The page's parameter list as it arrives: name, '=', value, each pair ended by a NUL byte.
std::vector<std::pair<std::string, std::string>> splitParameters(std::string_view packed);

}  // namespace veltra::host::web
