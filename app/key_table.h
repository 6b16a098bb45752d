// The keys, as --help, the man page and the README tell them: one row each, made into each of
// those texts by app/option_table.h.
#pragma once

#include <span>
#include <string_view>

namespace veltra::app {

struct KeyRow {
  // The keys, and what they do. Text between backquotes is literal (a key, a name, a file):
  // bold in the man page, code in the README, plain in the usage text.
  std::string_view keys;
  std::string_view meaning;
};

std::span<const KeyRow> keyTable();

}  // namespace veltra::app
