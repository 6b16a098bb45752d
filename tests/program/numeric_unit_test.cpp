// The numeric unit's set-up (the engine choice and the echo of a "NO87=" entry), its reset and
// release, and the conversion of a Single coordinate to an integer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/numeric.h"
#include "tests/support/fakes.h"
#include "tests/support/test_support.h"

namespace veltra {
namespace {

using testing::errorOf;

struct EnvironmentCase {
  std::vector<const char*> environment;
  const char* echo;
  bool software;
};

TEST(NumericUnit, InitNumericsEchoesTheFirstNo87EntryAndPicksTheEngine) {
  const NumericEngine defaultEngine =
      hardwareEngineAvailable() ? NumericEngine::Hardware : NumericEngine::Software;
  const EnvironmentCase cases[] = {
      {{}, "", false},
      {{"PATH=/bin", "NO87=  fast", "NO87=second"}, "fast\r\n", true},
      {{"NO87="}, "", true},
      {{"NO87=   "}, "", true},
      {{"NO87= a b "}, "a b \r\n", true},  // only the leading blanks are skipped
      {{"NO87=\t1"}, "\t1\r\n", true},     // a tab is not a blank
      {{"NO87", "XNO87=x", "no87=y", "NO87 =z"}, "", false},
      {{"NO87", "NO87=late"}, "late\r\n", true},
      {{"HOME=/root", nullptr, "NO87=after the end"}, "", false},
  };
  for (const EnvironmentCase& c : cases) {
    testing::FakeConsole console;
    NumericState state;
    state.status = 0x20;
    state.stackDepth = 3;
    state.control = 0x037F;
    initNumerics(state, c.environment, console);
    EXPECT_EQ(console.output, c.echo);
    EXPECT_EQ(state.engine, c.software ? NumericEngine::Software : defaultEngine) << c.echo;
    EXPECT_EQ(state.control, numeric::ProgramControlWord);
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(state.stackDepth, 0);
    releaseNumerics(state);
  }
}

#ifdef VELTRA_HAS_X87
std::uint16_t hardwareControlWord() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
std::uint16_t hardwareExceptionFlags() {
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status));
  return status & 0x3F;
}

// The hardware engine needs all exceptions masked, 64-bit precision and rounding to nearest:
// initNumerics sets that word and releaseNumerics gives the host's back.
TEST(NumericUnit, InitTakesTheX87ControlWordAndReleaseGivesItBack) {
  const std::uint16_t original = hardwareControlWord();
  numeric::x87::restoreControlWord(0x027F);  // a host running 53-bit precision
  testing::FakeConsole console;
  NumericState state;
  initNumerics(state, std::vector<const char*>{}, console);
  EXPECT_EQ(hardwareControlWord(), numeric::x87::HardwareControlWord);
  releaseNumerics(state);
  EXPECT_EQ(hardwareControlWord(), 0x027F);
  numeric::x87::restoreControlWord(original);
}

TEST(NumericUnit, ResetClearsTheX87ExceptionFlags) {
  volatile long double third = 1.0L;
  third = third / 3.0L;  // inexact
  ASSERT_NE(hardwareExceptionFlags(), 0);
  NumericState state;
  resetNumerics(state);
  EXPECT_EQ(hardwareExceptionFlags(), 0);
}
#endif

// The coordinates of the line drawing: ties to even, the range test on the rounded integer.
TEST(NumericUnit, RoundSingleToInt32) {
  const struct {
    Single value;
    std::int32_t expected;
  } cases[] = {
      {289.5f, 290},
      {292.5f, 292},
      {-292.5f, -292},
      {0.5f, 0},
      {-0.5f, 0},
      {-0.0f, 0},
      {1.4999999f, 1},
      {8388607.5f, 8388608},
      {-1000.25f, -1000},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric::roundToInt32(c.value), c.expected) << c.value;
  const Single infinity = std::numeric_limits<Single>::infinity();
  for (const Single bad : {2147483648.0f, -2147483904.0f, 3e9f, infinity, -infinity,
                           std::numeric_limits<Single>::quiet_NaN()})
    EXPECT_EQ(errorOf([&] { numeric::roundToInt32(bad); }), Overflow) << bad;
}

// The array indices and the line colour: the Single's own conversion gives each engine's
// integer, and fails where the engine's conversion of the widened Single fails.
TEST(NumericUnit, RoundSingleToInt16AgreesWithTheEngines) {
  const Single infinity = std::numeric_limits<Single>::infinity();
  const Single cases[] = {0.5f,
                          1.5f,
                          2.5f,
                          -2.5f,
                          90.0f,
                          90.49f,
                          -0.0f,
                          32767.0f,
                          32767.49f,
                          32767.5f,
                          -32768.5f,
                          -32768.51f,
                          65536.0f,
                          3e9f,
                          -3e9f,
                          infinity,
                          -infinity,
                          std::numeric_limits<Single>::quiet_NaN(),
                          std::numeric_limits<Single>::denorm_min()};
  const auto outcome = [](auto convert) {
    std::int32_t value = 0;
    const std::uint16_t error = errorOf([&] { value = convert(); });
    return std::pair{value, error};
  };
  for (const Single c : cases) {
    const auto single = outcome([&] { return numeric::roundToInt16(c); });
    EXPECT_EQ(single, outcome([&] { return roundToInt16(numeric::soft::Extended(c)); })) << c;
#ifdef VELTRA_HAS_X87
    EXPECT_EQ(single, outcome([&] { return roundToInt16(numeric::x87::Extended(c)); })) << c;
#endif
  }
  EXPECT_EQ(numeric::roundToInt16(-32768.5f), -32768);
  EXPECT_EQ(errorOf([] { numeric::roundToInt16(32767.5f); }), Overflow);
}

}  // namespace
}  // namespace veltra
