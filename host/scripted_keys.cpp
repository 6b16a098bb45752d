/*
 * Plays back a fixed list of keys, and turns the --keys text into such a list. Taking a key moves
 * next_ along keys_, and none is handed out until frameDone has set typed_. Parsing takes two
 * passes: escapes to bytes, then bytes to key records.
 */
#include "host/scripted_keys.h"

#include "runtime/errors.h"

namespace veltra::host {

bool ScriptedKeys::takeKey(KeyRecord& key) {
  if (!typed_) return false;
  if (next_ >= keys_.size()) endProgram();
  key = keys_[next_++];
  return true;
}

KeyRecord ScriptedKeys::waitForKey() {
  KeyRecord key;
  if (takeKey(key)) return key;
  endProgram();
}

void ScriptedKeys::discardAll() {
  // Before the keys are typed there is nothing to drop, so an early discard leaves the script
  // whole.
  if (typed_) next_ = keys_.size();
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::vector<KeyRecord>> parseKeyScript(std::string_view text, std::string& error) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(static_cast<std::uint8_t>(text[i]));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      i += 1;
      continue;
    }
    if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
        hexDigit(text[i + 3]) >= 0) {
      bytes.push_back(
          static_cast<std::uint8_t>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
      i += 3;
      continue;
    }
    error = "malformed escape in --keys (use \\\\ or \\xHH)";
    return std::nullopt;
  }
  std::vector<KeyRecord> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0) {
      keys.push_back(KeyRecord{bytes[i], 0});
      continue;
    }
    if (i + 1 >= bytes.size()) {
      error = "a byte 00 in --keys must be followed by an extended code";
      return std::nullopt;
    }
    // The text \x00H gives the bytes 00 48 and so one record {0, 0x48}; the second byte is used up
    // even when it is 00.
    keys.push_back(KeyRecord{0, bytes[i + 1]});
    i += 1;
  }
  return keys;
}

}  // namespace veltra::host
