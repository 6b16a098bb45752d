// The keys, as --help, the man page and the README tell them: one row each, made into each of
// those texts by app/option_table.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/edition.h"

namespace veltra::app {

struct KeyRow {
  // The keys, and what they do. Text between backquotes is literal (a key, a name, a file):
  // bold in the man page, code in the README, plain in the usage text. @PRINTER@ is the
  // edition's default printer (keyText).
  std::string_view keys;
  std::string_view meaning;
};

std::span<const KeyRow> keyTable();

// A key row's text as an edition tells it: /dev/lp0 or LPT1 for @PRINTER@.
std::string keyText(std::string_view text, Edition edition);

}  // namespace veltra::app
