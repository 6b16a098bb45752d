// The command line's one source: every option is one row here. The parser, the usage text, the
// man page's option list and the README's option table are all made from these rows (and the
// key lists of the usage text, man page and README from the rows of app/key_table.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/edition.h"

namespace veltra::app {

struct Options;

struct OptionRow {
  std::string_view name;   // the long name, "--frames"
  std::string_view alias;  // a short name ("-h"), or empty
  std::string_view value;  // the value's placeholder ("N"); empty for an option without a value
  // What the option does, one or two sentences. Text between backquotes is literal (an option,
  // a file name, a key): bold in the man page, code in the README, plain in the usage text.
  std::string_view description;
  // Stores the value (empty for an option without one) in the options; false with error set to
  // one line when the value is malformed.
  bool (*apply)(Options& options, std::string_view value, std::string& error);
  // Told in the Windows edition's usage too; false for the X11 and Wayland modes, which that
  // edition refuses with a line of why.
  bool onWindows = true;
  // What the option does in the Windows edition, where that differs; empty when it does not.
  std::string_view windowsDescription{};
};

std::span<const OptionRow> optionTable();

// The row of a long name or an alias; nullptr when there is none.
const OptionRow* findOption(std::string_view name);

// "--frames N", "-h, --help"
std::string optionSynopsis(const OptionRow& row);

// The text of --help: the options, the keys (app/key_table.h) and where the rest is told (the
// man page, or the Windows edition's README.txt).
std::string usageText(Edition edition = ThisEdition);

// The option list as man page source (a run of .TP paragraphs).
std::string manOptionList();

// The key list as man page source (a run of .TP paragraphs).
std::string manKeyList();

// The README's option table (Markdown), header included.
std::string readmeOptionTable();

// The README's key table (Markdown), header included.
std::string readmeKeyTable();

}  // namespace veltra::app
