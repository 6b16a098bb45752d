// The command line: the forms of an option, the invocations refused before anything runs, and
// the usage text, man page list and README table made from the one option table.
#include "app/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/option_table.h"

namespace veltra::app {
namespace {

namespace fs = std::filesystem;

// A fresh folder for capture targets, removed at the end of the test.
class OptionsTest : public ::testing::Test {
 protected:
  // The process id and the test's name together form the folder's name, so tests run at the same
  // time in separate processes do not share captures.
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("veltra-options-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and its process id can come round again; a
    // leftover file would then make the is_empty checks fail.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  // Runs after a failed ASSERT too, since that only leaves the test body.
  void TearDown() override { fs::remove_all(folder); }

  // Only builds the path and creates nothing, so the folder stays empty unless a test or the
  // parser writes to it.
  std::string in(const std::string& name) const { return (folder / name).string(); }

  // Runs parseOptions on a command line built from the arguments. The list is taken by value
  // because the program name has to go in front, as argv[0]. An empty result means a refusal, and
  // the reason is then in the error field.
  std::optional<Options> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "veltra");
    std::vector<const char*> argv;
    // The pointers are taken after the insertion, which moves the strings, and stay good for the
    // call because args outlives it. No null pointer ends the array, so the count alone bounds it.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Without this, a message left by an earlier call could satisfy the checks of a later one in
    // the tests that loop.
    error.clear();
    return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
  }

  fs::path folder;
  std::string error;
};

TEST_F(OptionsTest, ValuesTakeBothFormsAndTheLastOneWins) {
  const auto o = parse({"--fps=30", "--scale", "2", "--clock=12:00:00.50", "--frames=7",
                        "--keys=ab", "--fps", "40", "--scale=3", "--keys", "x"});
  // Fatal, because the lines below dereference the optional, which is undefined when it is empty.
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->fps, 40);
  EXPECT_EQ(o->scale, 3);
  ASSERT_TRUE(o->clock);
  EXPECT_EQ(o->clock->hundredths, 50);
  EXPECT_EQ(o->frames, 7u);
  // One key, not three: the later --keys replaces "ab" instead of adding to it.
  ASSERT_EQ(o->keys.size(), 1u);
  EXPECT_EQ(o->keys[0].character, 'x');
}

TEST_F(OptionsTest, ShortHelpIsLongHelp) {
  const auto o = parse({"-h"});
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->help);
}

// The X screensaver's settings tool previews a module as `NAME --root --window-id ID`: both
// are taken, and the plan lets the window id win.
TEST_F(OptionsTest, RootWithAWindowIdIsTaken) {
  const auto o = parse({"--root", "--window-id", "0x2a00007"});
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->root);
  // The 0x prefix has to be honoured: the value is hexadecimal, 44040199 in decimal.
  EXPECT_EQ(o->windowId, 0x2a00007u);
}

TEST_F(OptionsTest, CaptureExtensionsIgnoreCase) {
  // The --frames 1 is needed here: a headless recording with neither a frame count nor a pace is
  // refused.
  const auto o = parse(
      {"--headless", "--frames", "1", "--screenshot", in("SHOT.PNG"), "--record", in("run.Gif")});
  ASSERT_TRUE(o) << error;
  // The extension is matched without regard to case, but the path itself must come back with its
  // capitals.
  EXPECT_EQ(o->screenshot, in("SHOT.PNG"));
  EXPECT_TRUE(fs::is_empty(folder)) << "the start-up check left a file behind";
}

struct Refusal {
  std::vector<std::string> args;
  // Each entry is searched for as a plain substring of the message; their order does not matter.
  std::vector<std::string> named;  // what the one-line error must name
};

TEST_F(OptionsTest, RefusedInvocationsSayWhyInOneLine) {
  const std::string png = in("a.png"), gif = in("a.gif");
  // Several cases sit just past a limit: 9223372036854775808 is 2^63, one above the largest frame
  // count, and --fps 1001 is one above the fastest recording without --frames. The file named
  // "png" has no dot, so ending in the right letters does not count as an extension.
  const std::vector<Refusal> cases = {
      {{"--bogus"}, {"--bogus"}},
      {{"-x"}, {"-x"}},
      {{"--fps"}, {"--fps", "needs a value"}},
      {{"--fps="}, {"--fps", "empty"}},
      {{"--clock="}, {"--clock", "empty"}},
      {{"--frames", "3", "--keys", ""}, {"--keys", "empty"}},
      {{"--screenshot", ""}, {"--screenshot", "empty"}},
      {{"--record="}, {"--record", "empty"}},
      {{"--headless=yes"}, {"--headless", "no value"}},
      {{"--help=1"}, {"--help", "no value"}},
      {{"--fps=0"}, {"--fps", "'0'"}},
      {{"--scale=17"}, {"--scale", "'17'"}},
      {{"--headless", "--fullscreen"}, {"--headless", "--fullscreen"}},
      {{"--scale", "2", "--headless"}, {"--headless", "--scale"}},
      {{"--unpaced", "--fps", "30"}, {"--unpaced", "--fps"}},
      {{"--keys", "x"}, {"--keys", "--frames"}},
      {{"--wallpaper", "--saver"}, {"--wallpaper", "--saver"}},
      {{"--saver", "--headless"}, {"--headless", "--saver"}},
      {{"--wallpaper", "--scale", "2"}, {"--wallpaper", "--scale"}},
      {{"--saver", "--root"}, {"--saver", "--root"}},
      {{"--output="}, {"--output", "empty"}},
      {{"--unpaced", "--record", gif}, {"--record", "--unpaced", "--frames", "6.5 KB"}},
      {{"--headless", "--record", gif}, {"--record", "--headless", "--frames", "--fps"}},
      {{"--headless", "--fps", "100000", "--record", gif},
       {"--record", "--fps above 1000", "--frames"}},
      {{"--fps", "1001", "--record", gif}, {"--record", "--fps above 1000", "--frames"}},
      {{"--frames", "9223372036854775808"}, {"--frames", "1 to 9223372036854775807"}},
      {{"--frames", "0"}, {"--frames", "1 to 9223372036854775807"}},
      {{"--screenshot", in("a.gif")}, {"--screenshot", ".png", "a.gif"}},
      {{"--record", in("a.png")}, {"--record", ".gif", "a.png"}},
      {{"--screenshot", in("png")}, {"--screenshot", ".png"}},
      {{"--screenshot", in("missing/a.png")}, {"missing/a.png"}},
  };
  // The checks are non-fatal, so one wrong case does not hide those after it.
  for (const Refusal& c : cases) {
    std::string line;
    // Quotes around each argument keep an empty one visible in the failure message, as ''.
    for (const std::string& a : c.args) line += " '" + a + "'";
    EXPECT_FALSE(parse(c.args)) << line;
    EXPECT_EQ(error.find('\n'), std::string::npos) << line << ": " << error;
    for (const std::string& word : c.named)
      EXPECT_NE(error.find(word), std::string::npos)
          << line << ": '" << error << "' lacks " << word;
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "a refused invocation left a file behind";
}

// The accepted side of the recording rules: a display that paces itself, a headless run with --fps
// up to and including 1000, or a frame count, which is enough even with --unpaced. The count
// 9223372036854775807 is the largest one taken.
TEST_F(OptionsTest, ARecordingWithAnEndOrAPaceIsTaken) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--record", in("a.gif")},
           {"--headless", "--fps", "60", "--record", in("a.gif")},
           {"--headless", "--fps", "1000", "--record", in("a.gif")},
           {"--frames", "9223372036854775807", "--record", in("a.gif")},
           {"--headless", "--unpaced", "--frames", "9", "--record", in("a.gif")}})
    EXPECT_TRUE(parse(args)) << args[0] << ": " << error;
}

// The two paths differ as text and each has the extension its option wants, so only a comparison
// of the files themselves can find the clash.
TEST_F(OptionsTest, TheSameFileForBothCapturesIsRefused) {
  std::ofstream(in("shot.png")).put('x');
  // A relative link target is resolved from the link's own folder, so the bare name is enough.
  fs::create_symlink("shot.png", in("link.gif"));
  // A hard link can only be made to an existing file, so shot.png is written first.
  fs::create_hard_link(in("shot.png"), in("hard.gif"));
  for (const char* record : {"link.gif", "hard.gif"}) {
    EXPECT_FALSE(parse({"--frames", "1", "--screenshot", in("shot.png"), "--record", in(record)}))
        << record;
    EXPECT_NE(error.find("same file"), std::string::npos) << error;
  }
  // The counterpart: an existing screenshot file and a recording that does not exist yet are two
  // files, and are taken.
  ASSERT_TRUE(parse({"--frames", "1", "--screenshot", in("shot.png"), "--record", in("new.gif")}))
      << error;
}

// An option's name as the man page writes it: every hyphen escaped.
std::string manEscaped(std::string_view name) {
  std::string escaped;
  for (char c : name) {
    // For example, --fps becomes \-\-fps.
    if (c == '-') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

TEST(OptionTable, UsageListsEveryOptionWithinEightyColumns) {
  const std::string usage = usageText();
  for (const OptionRow& row : optionTable()) {
    // The two leading spaces tie the match to an indented entry, so a mention after a single space
    // in running text does not count.
    EXPECT_NE(usage.find("  " + optionSynopsis(row)), std::string::npos) << row.name;
    EXPECT_NE(manOptionList().find(manEscaped(row.name)), std::string::npos) << row.name;
    // Compares addresses: the lookup must return this very row of the table, not a copy. Two rows
    // with the same name would fail here, as one lookup cannot return both.
    EXPECT_EQ(findOption(row.name), &row);
  }
  std::istringstream lines(usage);
  // The line's newline is already stripped by getline. The size counts bytes, so a character
  // outside ASCII takes more than one of the 80.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The Windows edition tells only what it has: none of the X11 and Wayland modes, the saver as
// it is there, its own printer and README.txt in place of the man page.
TEST(OptionTable, TheWindowsUsageTellsTheWindowsEdition) {
  const std::string posix = usageText(Edition::Posix), windows = usageText(Edition::Windows);
  for (const OptionRow& row : optionTable()) {
    EXPECT_NE(posix.find("  " + optionSynopsis(row)), std::string::npos) << row.name;
    // Comparing the two truth values checks both directions: a row marked for Windows must be
    // listed, and any other row must be absent.
    EXPECT_EQ(windows.find("  " + optionSynopsis(row)) != std::string::npos, row.onWindows)
        << row.name;
  }
  // Each word must also be present in its own edition; otherwise a rewording that dropped it from
  // both texts would leave the absence check passing without testing anything.
  for (const char* posixOnly : {"swayidle", "X window", "/dev/lp0", "veltra(6)"}) {
    EXPECT_NE(posix.find(posixOnly), std::string::npos) << posixOnly;
    EXPECT_EQ(windows.find(posixOnly), std::string::npos) << posixOnly;
  }
  for (const char* windowsOnly : {"LPT1", "veltra.scr", "README.txt"}) {
    EXPECT_NE(windows.find(windowsOnly), std::string::npos) << windowsOnly;
    EXPECT_EQ(posix.find(windowsOnly), std::string::npos) << windowsOnly;
  }
  std::istringstream lines(windows);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The table lines of the README's section under this heading.
std::string readmeTableUnder(const std::string& heading) {
  std::ifstream readme(VELTRA_SOURCE_DIR "/README.md");
  // An ASSERT cannot be used in a function that returns a value. After a failed open the loop
  // reads nothing and the table comes back empty.
  EXPECT_TRUE(readme) << "cannot read README.md";
  std::string line, table;
  bool inSection = false;
  while (std::getline(readme, line)) {
    // Only a second-level heading opens or closes the section: "### " does not start with "## ",
    // so subsections still belong to it. The whole line must equal the heading, trailing spaces
    // included.
    if (line.starts_with("## ")) inSection = line == heading;
    if (inSection && line.starts_with("|")) table += line + "\n";
  }
  return table;
}

// The README's tables under "## Options" and "## Keys" are the ones the tables make.
TEST(OptionTable, TheReadmeTablesAreTheOptionAndKeyTables) {
  // The comparison is exact, down to spacing and row order. After a change to an option row, the
  // failure message prints the full table that the README has to contain.
  EXPECT_EQ(readmeTableUnder("## Options"), readmeOptionTable())
      << "README.md's option table should read:\n"
      << readmeOptionTable();
  EXPECT_EQ(readmeTableUnder("## Keys"), readmeKeyTable()) << "README.md's key table should read:\n"
                                                           << readmeKeyTable();
}

}  // namespace
}  // namespace veltra::app
