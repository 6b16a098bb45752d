// The page's URL parameters as the native command line: clock, frames, keys, unpaced and fps
// mean what the options of the same names mean, and NO87 is the environment entry.
#pragma once

#include <cstddef>
#include <cstdint>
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

using Parameter = std::pair<std::string_view, std::string_view>;  // name, value (decoded)

// The longest name or value taken: as long as one argument of a command line may be on Linux.
constexpr std::size_t LongestParameter = 128 * 1024;

// The parameters in page order, decoded. Empty, with the reason, on a parameter that is
// unknown, over-long or holds a NUL byte (which no command line can carry), and on a flag with
// a value other than none, 1, true, 0 or false.
std::optional<WebArguments> argumentsOfParameters(const std::vector<Parameter>& parameters,
                                                  std::string& error);

// An option's error as the page says it: the options named by their parameters.
std::string parameterMessage(std::string_view optionError);

// The page's parameter list as it arrives: the names and values one after another in bytes,
// lengths[2i] the length of the i-th name and lengths[2i+1] of its value.
std::vector<Parameter> parameterList(const char* bytes, const std::uint32_t* lengths,
                                     std::size_t count);

}  // namespace veltra::host::web
