#include "runtime/numeric.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "host/host.h"
#include "runtime/errors.h"

namespace veltra {
namespace numeric {

std::int32_t roundToInt32(Single value) {
  // A Single's value is exact in a double, and nearbyint rounds to nearest, ties to even
  // (the only rounding mode this program ever runs with).
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) [[unlikely]]
    raiseError(Overflow);
  return static_cast<std::int32_t>(rounded);
}

}  // namespace numeric

bool hardwareEngineAvailable() {
#ifdef VELTRA_HAS_X87
  return true;
#else
  return false;
#endif
}

namespace {

constexpr std::string_view SoftwareEngineEntry = "NO87=";

void writeNo87Echo(std::string_view value, host::Console& console) {
  const std::size_t start = value.find_first_not_of(' ');
  if (start == std::string_view::npos) return;  // empty or all blanks: nothing written
  const std::string_view text = value.substr(start);
  console.writeOutput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  static constexpr std::uint8_t CrLf[] = {'\r', '\n'};
  console.writeOutput(CrLf, sizeof CrLf);
}

}  // namespace

void initNumerics(NumericState& state, std::span<const char* const> environment,
                  host::Console& console) {
  bool software = !hardwareEngineAvailable();
  for (const char* entry : environment) {
    if (entry == nullptr) break;
    const std::string_view text(entry);
    if (text.starts_with(SoftwareEngineEntry)) {
      writeNo87Echo(text.substr(SoftwareEngineEntry.size()), console);
      software = true;
      break;
    }
  }
  state.engine = software ? NumericEngine::Software : NumericEngine::Hardware;
  state.initialised = true;
  resetNumerics(state);
}

void resetNumerics(NumericState& state) {
  state.stackDepth = 0;
  state.status = 0;
  state.control = numeric::ProgramControlWord;
}

void releaseNumerics(NumericState& state) {
  resetNumerics(state);
  state.initialised = false;
}

}  // namespace veltra
