#include "runtime/numeric.h"

#include <string_view>

#include "runtime/errors.h"
#include "runtime/ports.h"

namespace veltra {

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
#ifdef VELTRA_HAS_X87
  // The hardware engine's checks stand in for unmasked exceptions, and its methods need
  // 64-bit precision and rounding to nearest: the x87 gets that word for the whole run.
  if (!state.initialised) state.hostControl = numeric::x87::takeControlWord();
#endif
  state.initialised = true;
  resetNumerics(state);
}

void resetNumerics(NumericState& state) {
  state.stackDepth = 0;
  state.status = 0;
  state.control = numeric::ProgramControlWord;
#ifdef VELTRA_HAS_X87
  numeric::x87::clearStatus();
#endif
}

void releaseNumerics(NumericState& state) {
  resetNumerics(state);
#ifdef VELTRA_HAS_X87
  if (state.initialised) numeric::x87::restoreControlWord(state.hostControl);
#endif
  state.initialised = false;
}

}  // namespace veltra
