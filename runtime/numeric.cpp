#include "runtime/numeric.h"

#include <string_view>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

#include "runtime/errors.h"
#include "runtime/ports.h"

namespace veltra {
namespace numeric {

std::int32_t roundToInt32(Single value) {
  // Every Single of magnitude 2^23 or more is already an integer, so the range test on the value
  // itself is the range test on its rounded integer.
  if (!(value >= -0x1p31f && value < 0x1p31f)) [[unlikely]]
    raiseError(Overflow);
#ifdef __SSE__
  // CVTSS2SI rounds by the SSE rounding mode: to nearest with ties to even, the only mode this
  // program runs with.
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  // A Single is exact in a double. Adding 1.5 * 2^52 leaves no bits below the units, rounding
  // to nearest with ties to even; the subtraction is exact.
  constexpr double RoundingShift = 0x1.8p52;
  const double rounded = (double{value} + RoundingShift) - RoundingShift;
  return static_cast<std::int32_t>(rounded);
#endif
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
