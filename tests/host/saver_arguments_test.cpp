// The screen saver's command line as Windows passes it: the mode, the window, and the refusals.
#include "host/windows/saver_arguments.h"

#include <gtest/gtest.h>

namespace veltra::host {
namespace {

// One accepted command line and what it must parse to. The arguments come without the program
// name, and name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct Accepted {
  const char* name;
  std::vector<std::string> arguments;
  SaverMode mode;
  std::uint64_t window;
};

class SaverArgumentsAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(SaverArgumentsAccepted, GiveTheModeAndWindow) {
  const SaverArguments parsed = parseSaverArguments(GetParam().arguments);
  // The refused cases below compare with the same text the other way round.
  EXPECT_EQ(parsed.refusal, "");
  EXPECT_EQ(parsed.mode, GetParam().mode);
  EXPECT_EQ(parsed.window, GetParam().window);
}

// The window number may follow a colon or be an argument of its own, in decimal or hexadecimal:
// 0x1F is 16 + 15 = 31. Where none is given, window is 0.
INSTANTIATE_TEST_SUITE_P(
    Windows, SaverArgumentsAccepted,
    ::testing::Values(Accepted{"none_is_settings", {}, SaverMode::Settings, 0},
                      Accepted{"s", {"/s"}, SaverMode::FullScreen, 0},
                      Accepted{"S_upper", {"/S"}, SaverMode::FullScreen, 0},
                      Accepted{"s_dash", {"-s"}, SaverMode::FullScreen, 0},
                      Accepted{"p_space", {"/p", "1234"}, SaverMode::Preview, 1234},
                      Accepted{"P_colon", {"/P:1234"}, SaverMode::Preview, 1234},
                      Accepted{"p_hex", {"/p", "0x1F"}, SaverMode::Preview, 31},
                      Accepted{"c", {"/c"}, SaverMode::Settings, 0},
                      Accepted{"c_colon", {"/c:5678"}, SaverMode::Settings, 5678},
                      Accepted{"C_space", {"/C", "99"}, SaverMode::Settings, 99}),
    [](const auto& param) { return std::string(param.param.name); });

class SaverArgumentsRefused : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SaverArgumentsRefused, SayWhy) {
  EXPECT_NE(parseSaverArguments(GetParam()).refusal, "");
}

// Full screen takes no window, and preview must have one that is not zero. The long row of nines
// exceeds the largest 64-bit number, about 1.8e19, and must be refused rather than wrapped. For
// settings the window is optional, but when given it must be a number.
INSTANTIATE_TEST_SUITE_P(
    Windows, SaverArgumentsRefused,
    ::testing::Values(std::vector<std::string>{"/x"}, std::vector<std::string>{"s"},
                      std::vector<std::string>{"/"}, std::vector<std::string>{"/sx"},
                      std::vector<std::string>{"/s:5"}, std::vector<std::string>{"/s", "extra"},
                      std::vector<std::string>{"/p"}, std::vector<std::string>{"/p:"},
                      std::vector<std::string>{"/p", "abc"}, std::vector<std::string>{"/p", "0"},
                      std::vector<std::string>{"/p", "-5"},
                      std::vector<std::string>{"/p", "99999999999999999999999"},
                      std::vector<std::string>{"/p", "12", "13"},
                      std::vector<std::string>{"/c:window"}));

}  // namespace
}  // namespace veltra::host
