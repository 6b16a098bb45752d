/*
 * Keeps the command line's options in one constant table and derives both option lookup and the
 * printed documentation from it. parseOptions gets a row from findOption and calls its apply,
 * which writes into Options or sets an error; rules that involve several options are checked
 * there, after the last argument. The text functions walk the same table in order: marked swaps
 * backquotes for the target's markup, filled breaks lines, and the usage, man page and README
 * builders join the results with the rows of keyTable. Nothing here keeps state between calls.
 */
#include "app/option_table.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "app/key_table.h"
#include "app/options.h"
#include "app/window_id.h"
#include "host/time/clocks.h"

namespace veltra::app {

namespace {

// Succeeds only when the whole text is one decimal number from 1 to limit. On failure value may
// already be overwritten ("0" leaves 0 in it, "12x" leaves 12), so a caller must not rely on it
// after false.
bool parseCount(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, and ec catches a number too large for 64 bits.
  return ec == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= limit;
}

// Parses into a local first, so out keeps its old value on failure. limit must be positive, since
// it is cast to unsigned for the comparison.
bool parseSmallCount(std::string_view name, std::string_view text, int limit, int& out,
                     std::string& error) {
  std::uint64_t n = 0;
  if (!parseCount(text, static_cast<std::uint64_t>(limit), n)) {
    error = std::string(name) + " wants a whole number from 1 to " + std::to_string(limit) +
            ", not '" + std::string(text) + "'";
    return false;
  }
  // n is at most limit, itself an int, so the cast loses nothing.
  out = static_cast<int>(n);
  return true;
}

// The largest --frames: half the 64-bit frame counter's range, so the frames after it still count.
constexpr std::uint64_t MostFrames = INT64_MAX;
// The --frames description spells this number out by hand. Changing MostFrames breaks the build
// here, as a reminder to change that text too.
static_assert(MostFrames == 9223372036854775807u, "the --frames description states it");

// Row order is the order of the usage text, the man page and the README table. Each lambda
// captures nothing, which lets it convert to the plain function pointer in OptionRow. The flag
// rows return the value of their assignment, true, and so report success. The last two fields may
// be left out; a row with a Windows description has to spell out onWindows before it, as --saver
// does.
constexpr OptionRow Rows[] = {
    {"--help", "-h", "", "Show the options and exit.",
     [](Options& o, std::string_view, std::string&) { return o.help = true; }},
    {"--version", "", "", "Show the version and exit.",
     [](Options& o, std::string_view, std::string&) { return o.version = true; }},
    {"--headless", "", "",
     "No window: the screen lives in memory only. Keys come from the terminal, or from "
     "redirected standard input.",
     [](Options& o, std::string_view, std::string&) { return o.headless = true; }},
    {"--clock", "", "HH:MM:SS.cc",
     "The time of day that the clock reads, instead of the local time: a reproducible run.",
     [](Options& o, std::string_view v, std::string& error) {
       // The field is overwritten even when parsing fails; parseOptions then returns nothing, so
       // the emptied clock is not seen.
       o.clock = host::parseTimeOfDay(v);
       if (!o.clock)
         error =
             "--clock wants HH:MM:SS.cc (00-23:00-59:00-59.00-99), not '" + std::string(v) + "'";
       return o.clock.has_value();
     }},
    {"--frames", "", "N",
     "Scripted keyboard: no key before frame N, then the keys of `--keys` (default one "
     "Escape). Keys come from this script only. N is from 1 to 9223372036854775807.",
     [](Options& o, std::string_view v, std::string& error) {
       // Zero has to be refused because frames == 0 means that there is no scripted keyboard.
       if (parseCount(v, MostFrames, o.frames)) return true;
       error = "--frames wants a whole number from 1 to " + std::to_string(MostFrames) + ", not '" +
               std::string(v) + "'";
       return false;
     }},
    {"--keys", "", "TEXT",
     "With `--frames`: the bytes typed. `\\\\` is a backslash, `\\xHH` the byte HH; a byte 00 "
     "followed by a code is the extended key of that code.",
     [](Options& o, std::string_view v, std::string&) {
       // Kept unparsed: takeKeyScript decodes it once all arguments are read, so --keys may stand
       // before or after --frames, and a repeated --keys has just its last text parsed.
       o.keyScript = std::string(v);
       return true;
     }},
    {"--console", "", "",
     "Standard input and output count as the console whatever they are: keys come from the "
     "window and console text is drawn there. The way to start from a desktop, a file manager, "
     "a script or ssh.",
     [](Options& o, std::string_view, std::string&) { return o.console = true; }},
    {"--screenshot", "", "FILE.png",
     "When the program ends, the graphics screen as a 640x480 indexed-colour PNG.",
     [](Options& o, std::string_view v, std::string&) {
       // Just the path is stored. checkCaptures looks at the extension and the target after the
       // loop, so an earlier path that a later one replaces is not checked.
       o.screenshot = std::string(v);
       return true;
     }},
    {"--record", "", "FILE.gif",
     "Every frame into a looping animated GIF, 2/100 s a frame. It grows by about 6.5 KB a "
     "frame, so an unpaced run (`--unpaced`, `--headless` without `--fps`, or `--fps` above "
     "1000) needs `--frames` with it. Not the program's own standard output.",
     [](Options& o, std::string_view v, std::string&) {
       o.record = std::string(v);
       return true;
     }},
    {"--unpaced", "", "",
     "Frames as fast as the machine allows (the default headless); a window is refreshed at "
     "the display's rate.",
     [](Options& o, std::string_view, std::string&) { return o.unpaced = true; }},
    {"--fps", "", "N", "At most N frames per second (1 to 100000).",
     [](Options& o, std::string_view v, std::string& error) {
       // 0 is the field's "no limit" default and cannot be asked for: --fps 0 is an error.
       return parseSmallCount("--fps", v, 100000, o.fps, error);
     }},
    {"--scale", "", "N",
     "Window size: N times 640x480 (1 to 16), reduced to the largest that fits the desktop "
     "(with a line on standard error). Default: the largest that fits.",
     [](Options& o, std::string_view v, std::string& error) {
       return parseSmallCount("--scale", v, 16, o.scale, error);
     }},
    {"--fullscreen", "", "", "Start in desktop full screen (Alt+Enter toggles).",
     [](Options& o, std::string_view, std::string&) { return o.fullscreen = true; }},
    {"--window-id", "", "ID",
     "Screensaver mode: draw in the existing X window ID (decimal or 0x hex), scaled to fit. "
     "No keyboard; SIGTERM, SIGHUP, SIGINT or the window's destruction end the program.",
     [](Options& o, std::string_view v, std::string& error) {
       o.windowId = parseWindowId(v);
       // Tests whether an id was parsed, not whether the id is nonzero.
       if (!o.windowId)
         error =
             "--window-id wants an X window id (decimal or 0x hex), not '" + std::string(v) + "'";
       return o.windowId.has_value();
     },
     false},
    {"--root", "", "",
     "Screensaver mode in the window that XSCREENSAVER_WINDOW names, else the root window; "
     "`--window-id` wins over it.",
     [](Options& o, std::string_view, std::string&) { return o.root = true; }, false},
    {"--wallpaper", "", "",
     "Wayland: the spiral as the desktop's background on every output, through the layer "
     "shell (sway, Hyprland, KDE Plasma), at the largest whole scale that fits each, centred "
     "on black; one frame per refresh unless `--fps`. No keyboard; SIGTERM, SIGHUP, SIGINT or "
     "the output's going away end it.",
     [](Options& o, std::string_view, std::string&) { return o.wallpaper = true; }, false},
    {"--saver", "", "",
     "A screen saver for idle daemons (swayidle, hypridle): as `--wallpaper`, over everything, "
     "and a key, a click or pointer motion ends it with status 0. The program's own keys are "
     "not read. On X11: a full-screen window on every monitor, each at its largest whole "
     "scale, that ends the same way.",
     [](Options& o, std::string_view, std::string&) { return o.saver = true; }, true,
     "A full-screen window on every monitor, each at its largest whole scale; a key, a click "
     "or pointer motion ends it with status 0. The program's own keys are not read. "
     "(`veltra.scr` is the screen saver that Windows starts.)"},
    {"--output", "", "NAME",
     "With `--wallpaper` or `--saver`: only the output NAME (as `swaymsg -t get_outputs` "
     "names it).",
     [](Options& o, std::string_view v, std::string&) {
       // Any nonempty name is accepted here; planRun refuses it when neither --wallpaper nor
       // --saver is given.
       o.output = std::string(v);
       return true;
     },
     false},
};

// The description with each literal piece between open and close; text and literal pieces
// escaped each their own way.
std::string marked(std::string_view text, std::string_view open, std::string_view close,
                   std::string (*escapeText)(std::string_view),
                   std::string (*escapeLiteral)(std::string_view)) {
  std::string out;
  bool literal = false;
  // Backquotes switch between the two states, so "a `b` c" gives "a " as text, open, "b" as
  // literal, close, " c" as text. Backquotes must come in pairs: an unpaired one would leave open
  // without its close. With <=, text that ends in a backquote gets one last, empty piece before
  // the break.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t tick = std::min(text.find('`', start), text.size());
    out += (literal ? escapeLiteral : escapeText)(text.substr(start, tick - start));
    if (tick == text.size()) break;
    // literal still describes the piece just written, so this must come before the toggle.
    out += literal ? close : open;
    literal = !literal;
    start = tick + 1;
  }
  return out;
}

// The escape function for output without markup, in the signature that marked expects.
std::string plain(std::string_view text) {
  return std::string(text);
}

// Roff: a backslash is \e, and a hyphen in a literal is \- so that it stays a minus sign.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// For prose: hyphens stay ordinary hyphens here, unlike in roff.
std::string roffText(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
  return out;
}

// Words of text filled to lines of at most width columns, each line after the first indented.
std::string filled(const std::string& text, std::size_t column, std::size_t width) {
  // line holds the text without its indent. The caller must already have written column characters
  // of the first line, and every line is measured as if it began there: column 25 and width 79
  // leave 54 characters for words.
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    // The empty check keeps a word longer than the space from producing a blank line; such a word
    // stands uncut on its own line.
    if (!line.empty() && column + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(column, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line + "\n";
}

// Man page source: each sentence on a line of its own, filled to lines of at most 78 columns.
std::string manParagraph(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(". ", start);
    // Keeps the full stop and drops the space: in "Ab. Cd" the match is at 2, end becomes 3, and
    // the next sentence starts at 4.
    end = end == std::string::npos ? text.size() : end + 1;
    out += filled(text.substr(start, end - start), 0, 78);
    start = end + 1;
  }
  return out;
}

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const OptionRow> optionTable() {
  return Rows;
}

const OptionRow* findOption(std::string_view name) {
  const auto row = std::find_if(std::begin(Rows), std::end(Rows), [&](const OptionRow& r) {
    // Without the empty check, an empty argument would match the first row that has no alias
    // instead of being unknown.
    return r.name == name || (!r.alias.empty() && r.alias == name);
  });
  return row == std::end(Rows) ? nullptr : row;
}

std::string optionSynopsis(const OptionRow& row) {
  std::string out;
  if (!row.alias.empty()) out = std::string(row.alias) + ", ";
  out += row.name;
  if (!row.value.empty()) {
    out += ' ';
    out += row.value;
  }
  return out;
}

// "  name    description", the description filled from column 25 (on a line of its own when
// the name reaches it).
std::string usageEntry(const std::string& name, std::string_view description) {
  constexpr std::size_t Column = 25, Width = 79;
  std::string line = "  " + name;
  // At least two blanks separate name and description: a 23-character line is padded by 2, while
  // one of 24 sends the description to the next line.
  line += line.size() + 1 < Column ? std::string(Column - line.size(), ' ')
                                   : "\n" + std::string(Column, ' ');
  return line + filled(marked(description, "", "", plain, plain), Column, Width);
}

std::string usageText(Edition edition) {
  const bool windows = edition == Edition::Windows;
  std::string out = "usage: veltra [options]\n";
  for (const OptionRow& row : Rows) {
    // Hides the row from the text only; findOption still finds it, so the option still parses.
    if (windows && !row.onWindows) continue;
    const bool ownText = windows && !row.windowsDescription.empty();
    out += usageEntry(optionSynopsis(row), ownText ? row.windowsDescription : row.description);
  }
  out +=
      "An option with a value also takes the form --name=value.\n"
      "An option given twice: the last one wins.\n"
      "\n"
      "Keys:\n";
  // The backquotes must go before usageEntry measures the name, or they would count towards its
  // column.
  for (const KeyRow& row : keyTable())
    out += usageEntry(marked(row.keys, "", "", plain, plain), keyText(row.meaning, edition));
  out += windows ? "\nSee README.txt beside veltra.exe.\n" : "\nSee veltra(6).\n";
  return out;
}

std::string manOptionList() {
  std::string out;
  // Takes every row and its general description, whatever onWindows and windowsDescription say.
  for (const OptionRow& row : Rows) {
    out += ".TP\n";
    if (!row.alias.empty()) out += "\\fB" + roff(row.alias) + "\\fR, ";
    out += "\\fB" + roff(row.name) + "\\fR";
    if (!row.value.empty()) out.append(" \\fI").append(roff(row.value)).append("\\fR");
    out += '\n';
    // Markup goes in before filling, so font escapes count towards the line width.
    out += manParagraph(marked(row.description, "\\fB", "\\fR", roffText, roff));
  }
  return out;
}

std::string manKeyList() {
  std::string out;
  for (const KeyRow& row : keyTable()) {
    out += ".TP\n" + marked(row.keys, "\\fB", "\\fR", roffText, roff) + "\n";
    // The edition is fixed to Posix, so the page does not depend on which edition builds it.
    out +=
        manParagraph(marked(keyText(row.meaning, Edition::Posix), "\\fB", "\\fR", roffText, roff));
  }
  return out;
}

std::string readmeOptionTable() {
  std::string out = "| option | meaning |\n|---|---|\n";
  for (const OptionRow& row : Rows) {
    std::string name(row.name);
    if (!row.value.empty()) name.append(" ").append(row.value);
    out += "| ";
    if (!row.alias.empty()) out.append("`").append(row.alias).append("`, ");
    // The description goes in unchanged because its backquotes are already Markdown code marks. It
    // must contain no vertical bar, which would begin another cell.
    out.append("`").append(name).append("` | ").append(row.description).append(" |\n");
  }
  return out;
}

std::string readmeKeyTable() {
  std::string out = "| key | what it does |\n|---|---|\n";
  // Keys and meanings are copied with their backquotes too, so the same rule about vertical bars
  // holds for the key rows.
  for (const KeyRow& row : keyTable())
    out.append("| ")
        .append(row.keys)
        .append(" | ")
        .append(keyText(row.meaning, Edition::Posix))
        .append(" |\n");
  return out;
}

}  // namespace veltra::app
