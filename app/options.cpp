#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "app/option_table.h"
#include "host/capture/capture_file.h"
#include "host/capture/capture_target.h"
#include "host/scripted_keys.h"

namespace veltra::app {

namespace {

// Two options that cannot be given together, and why.
struct Conflict {
  std::string_view first, second, reason;
};
constexpr Conflict Conflicts[] = {
    {"--headless", "--fullscreen", "a headless run has no window"},
    {"--headless", "--scale", "a headless run has no window"},
    {"--unpaced", "--fps", "a run has one pacing"},
    {"--headless", "--root", "the screensaver mode draws in a window"},
    {"--headless", "--window-id", "the screensaver mode draws in a window"},
};

// An option that means nothing without another.
struct Requirement {
  std::string_view option, needs, reason;
};
constexpr Requirement Requirements[] = {
    {"--keys", "--frames", "the keys are typed after frame N"},
};

using Given = std::set<std::string_view>;

// The fastest rate a recording is watched at; more is an unpaced run in all but name.
constexpr int FastestWatchedRate = 1000;

bool checkCombinations(const Options& o, const Given& given, std::string& error) {
  for (const Conflict& c : Conflicts) {
    if (given.contains(c.first) && given.contains(c.second)) {
      error = std::string(c.first) + " cannot be combined with " + std::string(c.second) + ": " +
              std::string(c.reason);
      return false;
    }
  }
  for (const Requirement& r : Requirements) {
    if (given.contains(r.option) && !given.contains(r.needs)) {
      error =
          std::string(r.option) + " needs " + std::string(r.needs) + ": " + std::string(r.reason);
      return false;
    }
  }
  // An unpaced recording without an end fills a disk in minutes. Headless runs are unpaced
  // unless --fps is given, and a rate above what displays show (the fastest refresh at 500 Hz)
  // is no pace anyone watches: it only makes the file faster (180 MB a second at 100000).
  const bool unwatchable = o.fps > FastestWatchedRate;
  if (!o.record.empty() && o.frames == 0 &&
      (o.unpaced || unwatchable || (o.headless && o.fps == 0))) {
    const std::string why = o.unpaced     ? "--unpaced"
                            : unwatchable ? "--fps above " + std::to_string(FastestWatchedRate)
                                          : "--headless";
    error = "--record with " + why + " needs --frames" +
            (o.headless && o.fps == 0 ? " or --fps" : "") +
            ": a recording grows by about 6.5 KB a frame";
    return false;
  }
  return true;
}

// Only text is folded, so lowerSuffix must already be lower case: "A.PNG" matches ".png". The size
// test keeps the subtraction from reaching before the start of a short text.
bool endsWithNoCase(std::string_view text, std::string_view lowerSuffix) {
  return text.size() >= lowerSuffix.size() &&
         std::equal(lowerSuffix.begin(), lowerSuffix.end(), text.end() - lowerSuffix.size(),
                    [](char suffix, char c) {
                      return suffix == std::tolower(static_cast<unsigned char>(c));
                    });
}

bool checkExtension(std::string_view option, const std::string& path, std::string_view extension,
                    std::string& error) {
  if (endsWithNoCase(path, extension)) return true;
  error = std::string(option) + " wants a file name ending in " + std::string(extension) +
          ", not '" + path + "'";
  return false;
}

// A character device or FIFO is written as it is (--record /dev/null, a pipe to a viewer): its
// name says nothing of what goes through it, so only a file's name must show its kind.
bool namesAStream(const std::string& path) {
  host::CapturePlace place;
  // place is read only after a successful lookup; otherwise the path must pass the extension
  // check.
  return host::capturePlaceOf(path, place) && place.direct;
}

bool checkCaptureName(std::string_view option, const std::string& path, std::string_view extension,
                      std::string& error) {
  return path.empty() || namesAStream(path) || checkExtension(option, path, extension, error);
}

bool checkCaptures(const Options& o, std::string& error) {
  if (!checkCaptureName("--screenshot", o.screenshot, ".png", error) ||
      !checkCaptureName("--record", o.record, ".gif", error))
    return false;
  if (!o.screenshot.empty() && !o.record.empty() &&
      host::sameCaptureTarget(o.screenshot, o.record)) {
    error = "--screenshot and --record name the same file '" + o.record + "'";
    return false;
  }
  if (!o.screenshot.empty() && !host::checkCaptureTarget(o.screenshot, error)) return false;
  if (!o.record.empty() && !host::checkCaptureTarget(o.record, error)) return false;
  return true;
}

// Runs after checkCombinations, which has refused --keys without --frames.
bool takeKeyScript(Options& o, std::string& error) {
  if (o.frames == 0) return true;
  if (!o.keyScript) {
    o.keys = {host::KeyRecord{27, 0x01}};  // one Escape
    return true;
  }
  auto keys = host::parseKeyScript(*o.keyScript, error);
  if (!keys) return false;
  o.keys = std::move(*keys);
  return true;
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  Options o;
  Given given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Splits at the first '=': "--record=a=b.gif" gives "--record" and "a=b.gif". Without one,
    // npos makes the name the whole argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const OptionRow* row = findOption(name);
    if (row == nullptr) {
      error = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    }
    std::string_view value;
    if (row->value.empty()) {
      if (equals != std::string_view::npos) {
        error = "option " + std::string(name) + " takes no value";
        return std::nullopt;
      }
    } else {
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: in "--record --headless" the second
        // is the value.
        value = argv[++i];
      } else {
        error = "option " + std::string(name) + " needs a value";
        return std::nullopt;
      }
      // An empty path later means that no capture was asked for, so "--record=" would be ignored
      // silently.
      if (value.empty()) {
        error = "option " + std::string(row->name) + " needs a value, not an empty one";
        return std::nullopt;
      }
    }
    if (!row->apply(o, value, error)) return std::nullopt;
    // The row's name, not the typed one, so an alias counts as its long name.
    given.insert(row->name);
  }
  // Help and version skip the combined checks, but a malformed option in the loop still refuses
  // the run.
  if (o.help || o.version) return o;
  if (!checkCombinations(o, given, error) || !takeKeyScript(o, error) || !checkCaptures(o, error))
    return std::nullopt;
  return o;
}

}  // namespace veltra::app
