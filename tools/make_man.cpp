// make_man: the man page from its template, with the option and key lists made from their tables.
//
//   make_man TEMPLATE OUT VERSION DATE
//
// Replaces @VELTRA_OPTIONS@, @VELTRA_KEYS@, @VELTRA_VERSION@ and @VELTRA_RELEASE_DATE@ in TEMPLATE.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/option_table.h"

namespace {

void replaceAll(std::string& text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), value);
    at += value.size();
  }
}

// The template has the placeholder on a line of its own.
std::string withoutLastNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_man TEMPLATE OUT VERSION DATE\n");
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "make_man: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  replaceAll(page, "@VELTRA_OPTIONS@", withoutLastNewline(veltra::app::manOptionList()));
  replaceAll(page, "@VELTRA_KEYS@", withoutLastNewline(veltra::app::manKeyList()));
  replaceAll(page, "@VELTRA_VERSION@", argv[3]);
  replaceAll(page, "@VELTRA_RELEASE_DATE@", argv[4]);
  std::ofstream out(argv[2]);
  out << page;
  if (!out.flush()) {
    std::fprintf(stderr, "make_man: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
