// Placeholder text service (to be replaced).
#include "runtime/text.h"

#include "runtime/runtime.h"

namespace veltra {

void setForegroundColour(Runtime& rt, std::initializer_list<std::int32_t> arguments) {
  if (arguments.size() > 1) raiseError(IllegalFunctionCall);
  if (arguments.size() == 1) {
    const std::int32_t c = *arguments.begin();
    if (c < 0 || c > 15) raiseError(IllegalFunctionCall);
    rt.graphics.foregroundColour = static_cast<std::uint8_t>(c);
  }
}

void printLine(Runtime& rt, std::string_view text) {
  if (rt.lifetime.outputRedirected) {
    rt.host.console->writeOutput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    static constexpr std::uint8_t CrLf[] = {'\r', '\n'};
    rt.host.console->writeOutput(CrLf, 2);
  }
}

void drawConsoleByte(Runtime&, std::uint8_t) {}

}  // namespace veltra
