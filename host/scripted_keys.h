// The scripted keyboard of --frames/--keys: no key during frames 1 to N-1; after the drawing
// of frame N the script's keys are typed, so the poll of frame N takes the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ports.h"

namespace veltra::host {

class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys(std::uint64_t frame, std::vector<KeyRecord> keys)
      : frame_(frame), keys_(std::move(keys)) {}

  // The display has handed over frame n.
  void frameDone(std::uint64_t n) {
    if (n == frame_) typed_ = true;
  }

  // Once the script's keys are typed, a look at the keyboard with all of them taken (a poll
  // or a wait) ends the program as the end of redirected input does: nothing else could ever
  // answer it. So a script of no keys, or of keys the program drops, still ends the run. A
  // wait before the keys are typed ends it too.
  bool takeKey(KeyRecord& key) override;
  KeyRecord waitForKey() override;
  void discardAll() override;

 private:
  std::uint64_t frame_;
  std::vector<KeyRecord> keys_;
  std::size_t next_ = 0;
  bool typed_ = false;
};

// The bytes of a --keys text: "\\" is a backslash, "\xHH" the byte HH; a byte 00 followed by a
// code is the extended key of that code. Empty on a malformed text, with the reason.
std::optional<std::vector<KeyRecord>> parseKeyScript(std::string_view text, std::string& error);

}  // namespace veltra::host
