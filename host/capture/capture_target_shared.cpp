// What a capture target does alike on every platform: it moves, closes when it goes, and keeps
// the refusal of its decision. How a name is decided and held is the platform's
// (capture_target.cpp for POSIX, capture_target_windows.cpp).
#include <utility>

#include "host/capture/capture_target.h"

namespace veltra::host {

CaptureTarget::~CaptureTarget() {
  close();
}

CaptureTarget::CaptureTarget(CaptureTarget&& other) noexcept {
  *this = std::move(other);
}

CaptureTarget& CaptureTarget::operator=(CaptureTarget&& other) noexcept {
  if (this == &other) return *this;
  close();
  path_ = std::move(other.path_);
  refusal_ = std::move(other.refusal_);
  name_ = std::move(other.name_);
  identity_ = std::move(other.identity_);
  folder_ = std::exchange(other.folder_, -1);
  stream_ = std::exchange(other.stream_, -1);
  return *this;
}

bool CaptureTarget::decide(const std::string& path, std::string& error) {
  const bool decidedNow = decideNow(path, error);
  refusal_ = decidedNow ? std::string() : error;
  return decidedNow;
}

// Standard output carries the program's own bytes; a picture there would be mixed into them.
bool CaptureTarget::refuseStandardOutput(const std::string& path, std::string& error) {
  if (discardsWrites() || identity_ != identityOfDescriptor(1)) return false;
  error = "cannot write '" + path +
          "': it is the program's standard output, which carries the program's own output";
  close();
  return true;
}

bool checkCaptureTarget(const std::string& path, std::string& error) {
  CaptureTarget target;
  return target.decide(path, error);
}

}  // namespace veltra::host
