// A capture file (--screenshot, --record) while it is written.
//
// A regular file, or a name that does not exist yet, is written as an unnamed file in the
// folder of the target (of the file a symlink leads to, for a symlink) and given the target's
// name only when complete: an existing file is replaced at once, and an end at any moment
// before, a crash or a kill included, leaves nothing behind. Where the file system cannot make
// unnamed files, the file is written under a short hidden name in the folder instead, removed on
// every end the process can act on. A character device or a FIFO is written directly, opened
// when the first bytes go out.
//
// Writes are buffered. A write that fails (a full disk, the file size limit, a FIFO whose
// reader has gone) fails the file at once, without the signal that would end the process:
// every later write is refused, and error() says why in one line.
//
// A device or FIFO is never waited for without a bound: a FIFO's reader has ReaderWait to open
// it, and a reader that stops taking data holds the program back (as a pipe does) only until
// the program ends: from limitWaits() on, which the end calls, a reader that opens nothing or
// takes nothing for EndWait fails the file.
#pragma once

#include <atomic>
#include <chrono>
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

  static constexpr std::chrono::seconds ReaderWait{10};
  static constexpr std::chrono::seconds EndWait{2};

  // False when it cannot be created; error() says why. Without unnamed, as where the file
  // system has no unnamed files.
  bool open(CaptureTarget target, bool unnamed = true);
  bool open(const std::string& path, bool unnamed = true);  // the target decided now
  bool write(const void* data, std::size_t size);
  // Writes over bytes already written, at offset from the start: only where rewritable().
  bool rewrite(std::uint64_t offset, const void* data, std::size_t size);
  bool rewritable() const { return fd_ >= 0 && !target_.direct(); }
  // Completes the file and gives it its name; false on any failure, and then nothing is left.
  bool commit();
  // Drops the file: nothing is left behind (a device or FIFO keeps what it was given).
  void discard();
  // The program is ending: waits for a reader are bounded by EndWait from now on. Any thread,
  // any time.
  void limitWaits();

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }  // "cannot write 'PATH': REASON"

 private:
  void prepareWaits();  // the platform's part of open(), before the file is opened
  bool openRegular(bool unnamed);
  bool openStream();
  bool waitToWrite();
  bool flush();
  bool writeAll(const std::uint8_t* data, std::size_t size);
  bool giveName();
  bool closeFile();  // the file's descriptor closed, and -1 from now on
  bool syncFile();   // its content on the disk
  void fail(int error);
  void fail(const std::string& reason);
  void close();

  std::string path_;
  CaptureTarget target_;
  bool opened_ = false;
  int fd_ = -1;
  int folder_ = -1;      // the folder, for the link and the rename
  std::string hidden_;   // the hidden name the file has, if any
  int hiddenSlot_ = -1;  // the cleanup slot of the hidden name, while there is one
  bool replacing_ = false;
  std::atomic<bool> limited_{false};
  int wake_ = -1;  // an eventfd: becomes readable when the waits are limited
  bool failed_ = false;
  std::string error_;
  static constexpr std::size_t BufferBytes = 1 << 16;  // written out when full
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffered_ = 0;
};

// Removes the hidden temporary files of captures still being written, where there are any;
// safe to call from a signal handler that ends the process. Also done at exit.
void removeCaptureTemporaries() noexcept;

// A capture asked for and not written yet, nor reported as failed: an end at once names it.
// The capture file to the same path takes it off the list as it gives the file its name.
class UnwrittenCapture {
 public:
  explicit UnwrittenCapture(const std::string& path);
  ~UnwrittenCapture();  // written, or its failure said
  UnwrittenCapture(const UnwrittenCapture&) = delete;
  UnwrittenCapture& operator=(const UnwrittenCapture&) = delete;

  const std::string& path() const { return path_; }
  const std::string& line() const { return line_; }

 private:
  std::string path_;
  std::string line_;
};

// For the end at once: one line on standard error for each capture not written ("veltra:
// cannot write 'PATH': the program was ended at once"); true when there was one. The captures
// stay as they are until the process has ended.
bool reportUnwrittenCaptures() noexcept;

}  // namespace veltra::host
