// A capture file (--screenshot, --record) while it is written.
//
// A regular file, or a name that does not exist yet, is written as an unnamed file in the
// folder of the target (of the file a symlink leads to, for a symlink) and given the target's
// name only when complete: an existing file is replaced at once, and an end at any moment
// before, a crash or a kill included, leaves nothing behind. Where the file system cannot make
// unnamed files, the file is written under a short hidden name in the folder instead, removed on
// every end the process can act on. A character device or a FIFO is written directly.
//
// Writes are buffered. A write that fails (a full disk, the file size limit, a FIFO whose
// reader has gone) fails the file at once, without the signal that would end the process:
// every later write is refused, and error() says why in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/capture/capture_target.h"

namespace veltra::host {

class CaptureFile {
 public:
  CaptureFile();
  ~CaptureFile();  // discards a file not committed
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // False when it cannot be created; error() says why. Without unnamed, as where the file
  // system has no unnamed files.
  bool open(const std::string& path, bool unnamed = true);
  bool write(const void* data, std::size_t size);
  // Writes over bytes already written, at offset from the start: only where rewritable().
  bool rewrite(std::uint64_t offset, const void* data, std::size_t size);
  bool rewritable() const { return fd_ >= 0 && !place_.direct; }
  // Completes the file and gives it its name; false on any failure, and then nothing is left.
  bool commit();
  // Drops the file: nothing is left behind (a device or FIFO keeps what it was given).
  void discard();

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }  // "cannot write 'PATH': REASON"

 private:
  bool flush();
  bool writeAll(const std::uint8_t* data, std::size_t size);
  bool giveName();
  void fail(int error);
  void close();

  std::string path_;
  CapturePlace place_;
  int fd_ = -1;
  int folder_ = -1;      // the folder, for the link and the rename
  std::string hidden_;   // the hidden name the file has, if any
  int hiddenSlot_ = -1;  // the cleanup slot of the hidden name, while there is one
  std::uint32_t mode_ = 0;
  bool replacing_ = false;
  bool failed_ = false;
  std::string error_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffered_ = 0;
};

// Removes the hidden temporary files of captures still being written, where there are any;
// safe to call from a signal handler that ends the process. Also done at exit.
void removeCaptureTemporaries() noexcept;

}  // namespace veltra::host
