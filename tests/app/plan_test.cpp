// The wiring's decision table: every row of the plan, from the options and the environment.
#include "app/plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace veltra::app {
namespace {

struct Row {
  const char* name;
  // The options that choose.
  bool headless, console;
  std::uint64_t frames;
  // The environment.
  bool windowBuilt, displayServerNamed, inputIsTerminal, outputIsTerminal;
  // The plan.
  bool refused;
  DisplayKind display;
  KeysKind keys;
  KeysKind keysWithoutWindow;
  bool inputRedirected, outputRedirected, explainEmptyInput;
};

using D = DisplayKind;
using K = KeysKind;
constexpr bool Y = true, N = false;

// clang-format off
constexpr Row Rows[] = {
  // name                              hl con frm  bld srv in  out  ref display         keys         without      inR outR expl
  {"WindowFromATerminal",              N, N, 0,    Y,  Y,  Y,  Y,   N,  D::Window,      K::Window,   K::Terminal, N,  N,  N},
  {"WindowWithRedirectedInput",        N, N, 0,    Y,  Y,  N,  N,   N,  D::Window,      K::Window,   K::None,     Y,  Y,  Y},
  {"WindowAsTheConsole",               N, Y, 0,    Y,  Y,  N,  N,   N,  D::Window,      K::Window,   K::None,     N,  N,  N},
  {"WindowWithAKeyScript",             N, N, 3,    Y,  Y,  N,  N,   N,  D::Window,      K::Script,   K::None,     N,  Y,  N},
  {"NoServerFromATerminal",            N, N, 0,    Y,  N,  Y,  Y,   N,  D::Unavailable, K::Terminal, K::Terminal, N,  N,  N},
  {"NoServerWithRedirectedInput",      N, N, 0,    Y,  N,  N,  N,   N,  D::Unavailable, K::None,     K::None,     Y,  Y,  N},
  // The error's exit prompt waits on a keyboard where no key is typed: that wait ends.
  {"NoServerAsTheConsoleWithoutATty",  N, Y, 0,    Y,  N,  N,  N,   N,  D::Unavailable, K::None,     K::None,     N,  N,  N},
  {"NoWindowHostBuilt",                N, N, 0,    N,  Y,  Y,  Y,   N,  D::Unavailable, K::Terminal, K::Terminal, N,  N,  N},
  {"HeadlessFromATerminal",            Y, N, 0,    Y,  Y,  Y,  N,   N,  D::Memory,      K::Terminal, K::Terminal, N,  Y,  N},
  {"HeadlessWithRedirectedInput",      Y, N, 0,    Y,  Y,  N,  N,   N,  D::Memory,      K::None,     K::None,     Y,  Y,  N},
  {"HeadlessWithAKeyScript",           Y, Y, 3,    Y,  N,  N,  N,   N,  D::Memory,      K::Script,   K::None,     N,  N,  N},
  {"HeadlessAsTheConsoleOnATerminal",  Y, Y, 0,    Y,  N,  Y,  Y,   N,  D::Memory,      K::Terminal, K::Terminal, N,  N,  N},
  // Nothing reads the input and nothing can type: the animation would never end.
  {"HeadlessAsTheConsoleWithoutATty",  Y, Y, 0,    Y,  Y,  N,  Y,   Y,  D::Memory,      K::None,     K::None,     N,  N,  N},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class PlanTable : public ::testing::TestWithParam<Row> {};

TEST_P(PlanTable, Row) {
  const Row& row = GetParam();
  Options options;
  options.headless = row.headless;
  options.console = row.console;
  options.frames = row.frames;
  if (row.frames != 0) options.keys = {host::KeyRecord{27, 1}};
  const Environment environment{row.windowBuilt, row.displayServerNamed, row.inputIsTerminal,
                                row.outputIsTerminal};
  const Plan plan = planRun(options, environment);
  EXPECT_EQ(!plan.refusal.empty(), row.refused) << plan.refusal;
  if (row.refused) return;
  EXPECT_EQ(plan.display, row.display);
  EXPECT_EQ(plan.keys, row.keys);
  if (plan.display == DisplayKind::Window) {
    EXPECT_EQ(plan.window.keysWithoutWindow, row.keysWithoutWindow);
  }
  if (plan.display == DisplayKind::Unavailable) {
    EXPECT_FALSE(plan.noWindowReason.empty());
  }
  EXPECT_EQ(plan.console.forceConsole, row.console);
  EXPECT_EQ(plan.console.scriptedKeys, row.frames != 0);
  EXPECT_EQ(plan.console.inputRedirected, row.inputRedirected);
  EXPECT_EQ(plan.console.outputRedirected, row.outputRedirected);
  EXPECT_EQ(plan.explainEmptyInput, row.explainEmptyInput);
}

INSTANTIATE_TEST_SUITE_P(Wiring, PlanTable, ::testing::ValuesIn(Rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Plan, ARefusalSaysWhatToDoInstead) {
  Options options;
  options.headless = options.console = true;
  const Plan plan = planRun(options, Environment{true, true, false, true});
  EXPECT_NE(plan.refusal.find("--frames"), std::string::npos) << plan.refusal;
  EXPECT_EQ(plan.refusal.find('\n'), std::string::npos);
}

TEST(Plan, PacingAndCapturesFollowTheOptions) {
  struct Case {
    bool unpaced;
    int fps;
    bool paced;
  };
  for (const Case c : {Case{false, 0, true}, Case{true, 0, false}, Case{false, 30, false}}) {
    Options options;
    options.unpaced = c.unpaced;
    options.fps = c.fps;
    options.scale = 2;
    options.fullscreen = true;
    options.screenshot = "a.png";
    options.record = "b.gif";
    options.clock = host::TimeOfDay{12, 0, 0, 50};
    options.frames = 5;
    options.keys = {host::KeyRecord{'?', 0x35}, host::KeyRecord{'x', 0x2D}};
    const Plan plan = planRun(options, Environment{true, true, true, true});
    EXPECT_EQ(plan.window.paced, c.paced) << c.unpaced << " " << c.fps;
    EXPECT_EQ(plan.framesPerSecond, c.fps);
    EXPECT_EQ(plan.window.scale, 2);
    EXPECT_TRUE(plan.window.fullScreen);
    EXPECT_EQ(plan.screenshot, "a.png");
    EXPECT_EQ(plan.record, "b.gif");
    ASSERT_TRUE(plan.clock.has_value());
    EXPECT_EQ(plan.clock->hundredths, 50);
    EXPECT_EQ(plan.scriptFrame, 5u);
    ASSERT_EQ(plan.script.size(), 2u);
    EXPECT_EQ(plan.script[1].character, 'x');
  }
}

}  // namespace
}  // namespace veltra::app
