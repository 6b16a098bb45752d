// The wiring's decision table: every row of the plan, from the options and the environment.
#include "app/plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace veltra::app {
namespace {

// Feeds plain table rows through planRun and compares the Plan that comes back. Each row is split
// into Options and an Environment, so no test here opens a window or a terminal. One table covers
// the window, memory and unavailable displays, the other the screensaver mode, and both stop at a
// refusal because the remaining columns mean nothing then. Two separate tests check the wording of
// a refusal and the options that pass into the plan. A new case is normally just a new row.
struct Row {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as gtest demands.
  const char* name;
  // The options that choose.
  bool headless, console;
  // Not zero also stands for a key script: the test then adds one key record and expects the plan
  // to report scripted keys.
  std::uint64_t frames;
  // The environment.
  bool windowBuilt, displayServerNamed, inputIsTerminal, outputIsTerminal;
  // The plan.
  bool refused;
  // This and the columns after it are compared only in rows that are not refused.
  DisplayKind display;
  // A script wins over the window and the terminal; otherwise a window brings its own keys, and
  // without one the keys come from a terminal or from nowhere.
  KeysKind keys;
  // Compared only where the display is Window; in other rows the value has no effect on the
  // result.
  KeysKind keysWithoutWindow;
  // The console option clears both redirections, and a key script clears that of the input alone:
  // WindowWithAKeyScript has no terminal on either side, yet expects N for input and Y for output.
  bool inputRedirected, outputRedirected, explainEmptyInput;
};

// The facts of the table's columns; no X window host, no XSCREENSAVER_WINDOW.
Environment facts(bool windowBuilt, bool displayServerNamed, bool inputIsTerminal,
                  bool outputIsTerminal) {
  // Fields not set here keep the defaults of Environment, so a field added there reaches these
  // rows with its default.
  Environment environment;
  environment.windowBuilt = windowBuilt;
  environment.displayServerNamed = displayServerNamed;
  environment.inputIsTerminal = inputIsTerminal;
  environment.outputIsTerminal = outputIsTerminal;
  return environment;
}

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
  // The script needs at least one record to count as given; which key it holds is not checked
  // here.
  if (row.frames != 0) options.keys = {host::KeyRecord{27, 1}};
  const Environment environment =
      facts(row.windowBuilt, row.displayServerNamed, row.inputIsTerminal, row.outputIsTerminal);
  const Plan plan = planRun(options, environment);
  // The text is streamed so that an unexpected refusal shows its reason in the failure.
  EXPECT_EQ(!plan.refusal.empty(), row.refused) << plan.refusal;
  // A refused plan is not to be carried out, so its other fields are left unchecked.
  if (row.refused) return;
  EXPECT_EQ(plan.display, row.display);
  EXPECT_EQ(plan.keys, row.keys);
  // The fallback keys live in the window's part of the plan, which matters only when a window is
  // chosen.
  if (plan.display == DisplayKind::Window) {
    EXPECT_EQ(plan.window.keysWithoutWindow, row.keysWithoutWindow);
  }
  if (plan.display == DisplayKind::Unavailable) {
    // Only the presence of a reason is required, so its wording can change without touching the
    // table.
    EXPECT_FALSE(plan.noWindowReason.empty());
  }
  EXPECT_EQ(plan.console.forceConsole, row.console);
  EXPECT_EQ(plan.console.scriptedKeys, row.frames != 0);
  EXPECT_EQ(plan.console.inputRedirected, row.inputRedirected);
  EXPECT_EQ(plan.console.outputRedirected, row.outputRedirected);
  EXPECT_EQ(plan.explainEmptyInput, row.explainEmptyInput);
  // Holds for each accepted row of this table, headless or not; the screensaver table expects the
  // opposite.
  EXPECT_TRUE(plan.interruptIsBreak);
}

INSTANTIATE_TEST_SUITE_P(Wiring, PlanTable, ::testing::ValuesIn(Rows),
                         [](const auto& row) { return std::string(row.param.name); });

// The screensaver mode: the window handed over, no keyboard, standard input never read, SIGINT
// an orderly end, and a steady pace without a display refresh to wait for.
struct ScreensaverRow {
  const char* name;
  // The options that choose.
  unsigned long windowId;  // 0: no --window-id
  bool root, unpaced;
  // 0 stands for no pace given, for which the plan is expected to choose 60 unless the row is
  // unpaced.
  int fps;
  std::uint64_t frames;
  // The environment.
  bool xWindowBuilt;
  // An empty string stands for the variable not being set; it matters only together with root,
  // since a window id given as an option wins.
  const char* screensaverWindow;  // XSCREENSAVER_WINDOW
  // Must not change the plan: WindowId and WindowIdFromATerminal differ in this column alone and
  // expect the same result.
  bool inputIsTerminal;
  // The plan: refused with exactly this text, or the window and the pace.
  const char* refusal;
  // True only where root is asked for and the environment names no window; a named window replaces
  // the root.
  bool targetRoot;
  // Both spellings of the variable lead to the same number: 31457287 in decimal is 0x1e00007.
  unsigned long targetId;
  KeysKind keys;
  // The given fps, or 60 without one, or 0 for no limit when unpaced.
  int framesPerSecond;
  bool everyFrame;
};

// clang-format off
constexpr ScreensaverRow ScreensaverRows[] = {
  // name                          id          root unp fps frm  bld XSCREENSAVER_WINDOW  in  refusal  root id          keys       fps every
  {"WindowId",                     0x200001,   N,   N,  0,  0,   Y,  "",                  N,  nullptr, N,   0x200001,   K::None,   60, Y},
  {"WindowIdFromATerminal",        0x200001,   N,   N,  0,  0,   Y,  "",                  Y,  nullptr, N,   0x200001,   K::None,   60, Y},
  // The option names the window; the environment is not looked at.
  {"WindowIdOverTheDaemonsWindow", 0x200001,   N,   N,  0,  0,   Y,  "0x400002",          N,  nullptr, N,   0x200001,   K::None,   60, Y},
  {"WindowIdOverGarbage",          0x200001,   N,   N,  0,  0,   Y,  "zz",                N,  nullptr, N,   0x200001,   K::None,   60, Y},
  // The screensaver's settings tool previews a module as `NAME --root --window-id ID`.
  {"WindowIdOverRoot",             0x200001,   Y,   N,  0,  0,   Y,  "",                  N,  nullptr, N,   0x200001,   K::None,   60, Y},
  {"WindowIdOverRootAndItsWindow", 0x200001,   Y,   N,  0,  0,   Y,  "0x400002",          N,  nullptr, N,   0x200001,   K::None,   60, Y},
  {"RootWindow",                   0,          Y,   N,  0,  0,   Y,  "",                  Y,  nullptr, Y,   0,          K::None,   60, Y},
  {"RootIsTheDaemonsWindowHex",    0,          Y,   N,  0,  0,   Y,  "0x1e00007",         N,  nullptr, N,   0x1e00007,  K::None,   60, Y},
  {"RootIsTheDaemonsWindowDec",    0,          Y,   N,  0,  0,   Y,  "31457287",          N,  nullptr, N,   0x1e00007,  K::None,   60, Y},
  {"RootWithGarbage",              0,          Y,   N,  0,  0,   Y,  "0x12g",             N,  "XSCREENSAVER_WINDOW is not an X window id: '0x12g'", N, 0, K::None, 0, N},
  {"RootWithAWindowIdOfZero",      0,          Y,   N,  0,  0,   Y,  "0",                 N,  "XSCREENSAVER_WINDOW is not an X window id: '0'", N, 0, K::None, 0, N},
  {"WithAKeyScript",               0x200001,   N,   N,  0,  3,   Y,  "",                  N,  nullptr, N,   0x200001,   K::Script, 60, Y},
  {"RootWithAKeyScript",           0,          Y,   N,  0,  3,   Y,  "",                  N,  nullptr, Y,   0,          K::Script, 60, Y},
  {"AtAGivenPace",                 0x200001,   N,   N,  30, 0,   Y,  "",                  N,  nullptr, N,   0x200001,   K::None,   30, Y},
  // No limit in front: the window shows the latest frame at most 60 times a second.
  {"Unpaced",                      0x200001,   N,   Y,  0,  0,   Y,  "",                  N,  nullptr, N,   0x200001,   K::None,   0,  N},
  {"NoXWindowHostBuilt",           0x200001,   N,   N,  0,  0,   N,  "",                  N,  "built without Xlib: no screensaver mode", N, 0, K::None, 0, N},
};
// clang-format on

void PrintTo(const ScreensaverRow& row, std::ostream* out) {
  *out << row.name;
}

class ScreensaverTable : public ::testing::TestWithParam<ScreensaverRow> {};

TEST_P(ScreensaverTable, Row) {
  const ScreensaverRow& row = GetParam();
  Options options;
  // Left untouched for 0, so that the root rows reach planRun with no window id set at all.
  if (row.windowId != 0) options.windowId = row.windowId;
  options.root = row.root;
  options.unpaced = row.unpaced;
  options.fps = row.fps;
  options.frames = row.frames;
  if (row.frames != 0) options.keys = {host::KeyRecord{27, 1}};
  Environment environment;
  // An ordinary window would be possible in each row, which shows that the screensaver options
  // take precedence over it.
  environment.windowBuilt = environment.displayServerNamed = true;
  environment.xWindowBuilt = row.xWindowBuilt;
  environment.screensaverWindow = row.screensaverWindow;
  environment.inputIsTerminal = row.inputIsTerminal;
  const Plan plan = planRun(options, environment);
  // A null pointer marks an accepted row; any other text must match the refusal to the letter.
  if (row.refusal != nullptr) {
    EXPECT_EQ(plan.refusal, row.refusal);
    return;
  }
  // Stops here on an unexpected refusal, which prints its text instead of a string of mismatches
  // that follow from it.
  ASSERT_EQ(plan.refusal, "");
  EXPECT_EQ(plan.display, DisplayKind::XWindow);
  EXPECT_EQ(plan.xWindow.root, row.targetRoot);
  // The root window is marked by the flag alone, so the id beside it is not compared.
  if (!row.targetRoot) {
    EXPECT_EQ(plan.xWindow.id, row.targetId);
  }
  EXPECT_EQ(plan.keys, row.keys);
  EXPECT_EQ(plan.framesPerSecond, row.framesPerSecond);
  EXPECT_EQ(plan.xWindow.everyFrame, row.everyFrame);
  EXPECT_FALSE(plan.interruptIsBreak);
  // Expected even in rows without a script: here it goes with standard input not being read, not
  // with keys being present.
  EXPECT_TRUE(plan.console.scriptedKeys);
  // Input that is no terminal still does not count as redirected in this mode.
  EXPECT_FALSE(plan.console.inputRedirected);
  EXPECT_FALSE(plan.explainEmptyInput);
}

INSTANTIATE_TEST_SUITE_P(Wiring, ScreensaverTable, ::testing::ValuesIn(ScreensaverRows),
                         [](const auto& row) { return std::string(row.param.name); });

// The web edition: the page is the display, the keyboard and the console, whatever a native
// host would have chosen; a script still types the keys, and the pace follows the options.
TEST(Plan, ThePageIsTheOnlyHostOnThePage) {
  struct Case {
    std::uint64_t frames;
    bool unpaced;
    int fps;
    KeysKind keys;
    bool paced;
  };
  for (const Case c :
       {Case{0, false, 0, KeysKind::Page, true}, Case{3, true, 0, KeysKind::Script, false},
        Case{0, false, 30, KeysKind::Page, false}}) {
    Options options;
    options.frames = c.frames;
    if (c.frames != 0) options.keys = {host::KeyRecord{27, 1}};
    options.unpaced = c.unpaced;
    options.fps = c.fps;
    Environment page;
    page.onPage = true;
    const Plan plan = planRun(options, page);
    EXPECT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.display, DisplayKind::Page);
    EXPECT_EQ(plan.keys, c.keys);
    EXPECT_EQ(plan.window.paced, c.paced);
    EXPECT_EQ(plan.framesPerSecond, c.fps);
    EXPECT_TRUE(plan.console.forceConsole);
    EXPECT_FALSE(plan.console.inputRedirected);
    EXPECT_FALSE(plan.console.outputRedirected);
    EXPECT_FALSE(plan.explainEmptyInput);
  }
}

// The layer shell's modes: the background or the saver, on a Wayland desktop only; no
// keyboard, standard input never read, SIGINT an orderly end, paced by the compositor unless
// --unpaced or --fps.
struct LayersRow {
  const char* name;
  // The options that choose.
  bool wallpaper, saver;
  const char* output;
  bool unpaced;
  int fps;
  std::uint64_t frames;
  // The environment.
  bool built, wayland;
  // The plan: refused with exactly this text, or the layers and the pace.
  const char* refusal;
  KeysKind keys;
  bool paced;
  int framesPerSecond;
};

// clang-format off
constexpr LayersRow LayersRows[] = {
  // name                      wall sav output        unp fps frm bld wl  refusal  keys       paced fps
  {"Wallpaper",                Y,   N,  "",           N,  0,  0,  Y,  Y,  nullptr, K::None,   Y,    0},
  {"WallpaperOnOneOutput",     Y,   N,  "HEADLESS-2", N,  0,  0,  Y,  Y,  nullptr, K::None,   Y,    0},
  {"WallpaperAtAGivenPace",    Y,   N,  "",           N,  20, 0,  Y,  Y,  nullptr, K::None,   N,    20},
  {"WallpaperUnpaced",         Y,   N,  "",           Y,  0,  0,  Y,  Y,  nullptr, K::None,   N,    0},
  {"Saver",                    N,   Y,  "",           N,  0,  0,  Y,  Y,  nullptr, K::None,   Y,    0},
  {"SaverWithAKeyScript",      N,   Y,  "",           N,  0,  3,  Y,  Y,  nullptr, K::Script, Y,    0},
  {"WallpaperWithoutWayland",  Y,   N,  "",           N,  0,  0,  Y,  N,  "--wallpaper draws on a Wayland desktop, and WAYLAND_DISPLAY is not set", K::None, N, 0},
  {"SaverWithoutWayland",      N,   Y,  "",           N,  0,  0,  Y,  N,  "--saver draws on a Wayland desktop, and WAYLAND_DISPLAY is not set", K::None, N, 0},
  {"NotBuilt",                 N,   Y,  "",           N,  0,  0,  N,  Y,  "built without libwayland-client: no --saver", K::None, N, 0},
  {"AnOutputOfNoMode",         N,   N,  "HEADLESS-2", N,  0,  0,  Y,  Y,  "--output names the output of --wallpaper or --saver", K::None, N, 0},
};
// clang-format on

void PrintTo(const LayersRow& row, std::ostream* out) {
  *out << row.name;
}

class LayersTable : public ::testing::TestWithParam<LayersRow> {};

TEST_P(LayersTable, Row) {
  const LayersRow& row = GetParam();
  Options options;
  options.wallpaper = row.wallpaper;
  options.saver = row.saver;
  options.output = row.output;
  options.unpaced = row.unpaced;
  options.fps = row.fps;
  options.frames = row.frames;
  if (row.frames != 0) options.keys = {host::KeyRecord{27, 1}};
  Environment environment = facts(true, true, true, true);
  environment.waylandLayersBuilt = row.built;
  environment.waylandDisplay = row.wayland;
  const Plan plan = planRun(options, environment);
  if (row.refusal != nullptr) {
    EXPECT_EQ(plan.refusal, row.refusal);
    return;
  }
  ASSERT_EQ(plan.refusal, "");
  EXPECT_EQ(plan.display, DisplayKind::WaylandLayers);
  EXPECT_EQ(plan.layers.saver, row.saver);
  EXPECT_EQ(plan.layers.output, row.output);
  EXPECT_EQ(plan.layers.paced, row.paced);
  EXPECT_EQ(plan.framesPerSecond, row.framesPerSecond);
  EXPECT_EQ(plan.keys, row.keys);
  EXPECT_FALSE(plan.interruptIsBreak);
  EXPECT_TRUE(plan.console.scriptedKeys);
  EXPECT_FALSE(plan.console.inputRedirected);
}

INSTANTIATE_TEST_SUITE_P(Wiring, LayersTable, ::testing::ValuesIn(LayersRows),
                         [](const auto& row) { return std::string(row.param.name); });

// --saver without Wayland but with X11: a full-screen window whose keys are not the program's;
// on a Wayland desktop the layers win.
TEST(Plan, TheSaverOnX11IsAFullScreenWindow) {
  Options options;
  options.saver = true;
  Environment environment = facts(true, true, false, false);
  environment.waylandLayersBuilt = true;
  environment.xDisplay = true;
  Plan plan = planRun(options, environment);
  ASSERT_EQ(plan.refusal, "");
  EXPECT_EQ(plan.display, DisplayKind::Window);
  EXPECT_TRUE(plan.window.saver);
  EXPECT_TRUE(plan.window.fullScreen);
  EXPECT_EQ(plan.keys, KeysKind::None);
  EXPECT_FALSE(plan.interruptIsBreak);
  EXPECT_FALSE(plan.console.inputRedirected);
  EXPECT_FALSE(plan.explainEmptyInput);

  options.output = "HDMI-A-1";
  EXPECT_EQ(planRun(options, environment).refusal,
            "--output names a Wayland output; without Wayland --saver covers every monitor");

  options.output.clear();
  environment.waylandDisplay = true;
  plan = planRun(options, environment);
  EXPECT_EQ(plan.display, DisplayKind::WaylandLayers);
  EXPECT_FALSE(plan.window.saver);
}

// On a Wayland desktop the window takes SDL's Wayland driver first, Xwayland after it; the
// user's own SDL_VIDEODRIVER is left to SDL.
TEST(Plan, TheWindowsVideoDrivers) {
  struct Case {
    bool wayland, chosen;
    const char* drivers;
  };
  for (const Case c : {Case{true, false, "wayland,x11"}, Case{true, true, ""},
                       Case{false, false, ""}, Case{false, true, ""}}) {
    Environment environment = facts(true, true, true, true);
    environment.waylandDisplay = c.wayland;
    environment.videoDriverChosen = c.chosen;
    const Plan plan = planRun(Options{}, environment);
    EXPECT_EQ(plan.display, DisplayKind::Window);
    EXPECT_EQ(plan.window.videoDrivers, c.drivers) << c.wayland << " " << c.chosen;
  }
}

TEST(Plan, ARefusalSaysWhatToDoInstead) {
  Options options;
  options.headless = options.console = true;
  // The same choice as the refused row of the first table, with input that is no terminal.
  const Plan plan = planRun(options, facts(true, true, false, true));
  EXPECT_NE(plan.refusal.find("--frames"), std::string::npos) << plan.refusal;
  // The refusal must stay a single line.
  EXPECT_EQ(plan.refusal.find('\n'), std::string::npos);
}

TEST(Plan, PacingAndCapturesFollowTheOptions) {
  struct Case {
    bool unpaced;
    int fps;
    // True only with neither option given: a fixed fps and running unpaced both switch off the
    // window's own pacing.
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
    const Plan plan = planRun(options, facts(true, true, true, true));
    EXPECT_EQ(plan.window.paced, c.paced) << c.unpaced << " " << c.fps;
    // Without an fps this stays 0, unlike the screensaver mode, which fills in 60.
    EXPECT_EQ(plan.framesPerSecond, c.fps);
    EXPECT_EQ(plan.window.scale, 2);
    EXPECT_TRUE(plan.window.fullScreen);
    EXPECT_EQ(plan.screenshot, "a.png");
    EXPECT_EQ(plan.record, "b.gif");
    // Guards the dereference below, as a plan without a clock would make it undefined.
    ASSERT_TRUE(plan.clock.has_value());
    EXPECT_EQ(plan.clock->hundredths, 50);
    // The script starts at the frame given by the frames option, here 5.
    EXPECT_EQ(plan.scriptFrame, 5u);
    // Guards the index below; with two different keys, the second one also shows that their order
    // is kept.
    ASSERT_EQ(plan.script.size(), 2u);
    EXPECT_EQ(plan.script[1].character, 'x');
  }
}

}  // namespace
}  // namespace veltra::app
