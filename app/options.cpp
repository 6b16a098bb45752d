#include "app/options.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/capture_target.h"
#include "host/clocks.h"
#include "host/scripted_keys.h"

namespace veltra::app {

const char* const UsageText =
    "usage: veltra [options]\n"
    "  --help, --version      show this text, or the version, and exit\n"
    "  --headless             no window: the screen lives in memory only\n"
    "  --clock HH:MM:SS.cc    the time of day the clock reads (a reproducible run)\n"
    "  --frames N             scripted keyboard: after frame N the keys of --keys are typed\n"
    "  --keys TEXT            with --frames: the bytes typed (\\\\ backslash, \\xHH a byte;\n"
    "                         a byte 00 and a code is an extended key); default one Escape\n"
    "  --console              standard input and output count as the console\n"
    "  --screenshot FILE.png  at the end, the graphics screen as a 640x480 indexed PNG\n"
    "  --record FILE.gif      every frame into a looping animated GIF\n"
    "  --unpaced              frames as fast as the machine allows\n"
    "  --fps N                at most N frames per second\n"
    "  --scale N              window size: N times 640x480\n"
    "  --fullscreen           start in desktop full screen (Alt+Enter toggles)\n";

namespace {

bool parseCount(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= limit;
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  Options o;
  bool keysGiven = false;
  std::string keysText;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        error = "option " + std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--console") {
      o.console = true;
    } else if (arg == "--unpaced") {
      o.unpaced = true;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--clock") {
      if (!value(v)) return std::nullopt;
      o.clock = host::parseTimeOfDay(v);
      if (!o.clock) {
        error = "--clock wants HH:MM:SS.cc (00-23:00-59:00-59.00-99), not '" + std::string(v) + "'";
        return std::nullopt;
      }
    } else if (arg == "--frames") {
      if (!value(v)) return std::nullopt;
      if (!parseCount(v, UINT64_MAX / 2, o.frames)) {
        error = "--frames wants a whole number of at least 1, not '" + std::string(v) + "'";
        return std::nullopt;
      }
    } else if (arg == "--keys") {
      if (!value(v)) return std::nullopt;
      keysText = v;
      keysGiven = true;
    } else if (arg == "--screenshot" || arg == "--record") {
      if (!value(v) || (v.empty() && !host::checkCaptureTarget("", error))) return std::nullopt;
      (arg == "--screenshot" ? o.screenshot : o.record) = v;
    } else if (arg == "--fps" || arg == "--scale") {
      if (!value(v)) return std::nullopt;
      std::uint64_t n = 0;
      const std::uint64_t limit = arg == "--fps" ? 100000 : 16;
      if (!parseCount(v, limit, n)) {
        error = std::string(arg) + " wants a whole number from 1 to " + std::to_string(limit) +
                ", not '" + std::string(v) + "'";
        return std::nullopt;
      }
      (arg == "--fps" ? o.fps : o.scale) = static_cast<int>(n);
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    }
  }
  if (keysGiven && o.frames == 0) {
    error = "--keys needs --frames";
    return std::nullopt;
  }
  if (o.frames != 0) {
    if (keysGiven) {
      auto keys = host::parseKeyScript(keysText, error);
      if (!keys) return std::nullopt;
      o.keys = std::move(*keys);
    } else {
      o.keys = {host::KeyRecord{27, 0x01}};  // one Escape
    }
  }
  if (o.help || o.version) return o;
  if (!o.screenshot.empty() && !host::checkCaptureTarget(o.screenshot, error)) return std::nullopt;
  if (!o.record.empty() && !host::checkCaptureTarget(o.record, error)) return std::nullopt;
  if (host::sameCaptureTarget(o.screenshot, o.record))
    return error = "--screenshot and --record name the same file", std::nullopt;
  return o;
}

}  // namespace veltra::app
