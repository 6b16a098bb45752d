// What a capture file does alike on every platform: its buffer, its failure's words and the
// list of the captures not written yet. The file's own calls are in capture_file.cpp (POSIX)
// and capture_file_windows.cpp.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/capture/capture_file.h"
#include "host/capture/unwritten_captures.h"

namespace veltra::host {

UnwrittenCaptures& unwrittenCaptures() {
  static UnwrittenCaptures* const list = new UnwrittenCaptures;  // outlives every capture
  return *list;
}

bool settleCapture(const std::string& path, const std::function<bool()>& give) {
  UnwrittenCaptures& list = unwrittenCaptures();
  std::lock_guard lock(list.mutex);
  if (!give()) return false;
  std::erase_if(list.captures, [&](const UnwrittenCapture* c) { return c->path() == path; });
  return true;
}

UnwrittenCapture::UnwrittenCapture(const std::string& path)
    : path_(path), line_("veltra: cannot write '" + path + "': the program was ended at once\n") {
  UnwrittenCaptures& list = unwrittenCaptures();
  std::lock_guard lock(list.mutex);
  list.captures.push_back(this);
}

UnwrittenCapture::~UnwrittenCapture() {
  UnwrittenCaptures& list = unwrittenCaptures();
  std::lock_guard lock(list.mutex);
  std::erase(list.captures, this);
}

bool CaptureFile::open(const std::string& path, bool unnamed) {
  CaptureTarget target;
  std::string ignored;  // kept in the target
  target.decide(path, ignored);
  return open(std::move(target), unnamed);
}

bool CaptureFile::open(CaptureTarget target, bool unnamed) {
  target_ = std::move(target);
  path_ = target_.path();
  if (!target_.decided()) {
    failed_ = true;
    error_ = target_.refusal();
    return false;
  }
  prepareWaits();
  // A device or FIFO is opened with the first bytes: nothing waits for a reader before.
  if (!target_.direct() && !openRegular(unnamed)) {
    close();
    return false;
  }
  opened_ = true;
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes);
  return true;
}

bool CaptureFile::commit() {
  if (failed_ || !opened_) return false;
  if (!flush()) {
    discard();
    return false;
  }
  // The new content reaches the disk before it replaces an old file, so that a crash leaves
  // the one or the other.
  const bool named = target_.direct() ? settleCapture(path_, [&] { return closeFile(); })
                                      : (!replacing_ || syncFile()) &&
                                            settleCapture(path_, [&] { return giveName(); });
  if (!named) {
    fail(errno);
    discard();
    return false;
  }
  close();
  return !failed_;
}

void CaptureFile::fail(int error) {
  fail(std::string(std::strerror(error)));
}

void CaptureFile::fail(const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  error_ = "cannot write '" + path_ + "': " + reason;
}

bool CaptureFile::flush() {
  if (failed_ || !opened_) return false;
  if (fd_ < 0 && !openStream()) return false;
  const std::size_t size = buffered_;
  buffered_ = 0;
  return writeAll(buffer_.get(), size);
}

bool CaptureFile::write(const void* data, std::size_t size) {
  if (failed_ || !opened_) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (buffered_ + size > BufferBytes) {
    if (!flush()) return false;
    if (size > BufferBytes) return writeAll(bytes, size);
  }
  std::memcpy(buffer_.get() + buffered_, bytes, size);
  buffered_ += size;
  return true;
}

}  // namespace veltra::host
