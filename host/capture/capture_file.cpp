#include "host/capture/capture_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "host/capture/unwritten_captures.h"

namespace veltra::host {

namespace {

// The hidden names in use, for removal from a signal handler: each slot holds the folder's
// descriptor and the name, and is in use while its state is Full.
constexpr int Slots = 4;
constexpr std::size_t HiddenNameBytes = 40;
enum SlotState : int { Free, Filling, Full };
struct HiddenName {
  std::atomic<int> state{Free};
  int folder = -1;
  char name[HiddenNameBytes] = {};
};
HiddenName hiddenNames[Slots];

int claimSlot(int folder, const std::string& name) {
  static const bool registered = std::atexit([] { removeCaptureTemporaries(); }) == 0;
  (void)registered;
  for (int i = 0; i < Slots; ++i) {
    int expected = Free;
    if (!hiddenNames[i].state.compare_exchange_strong(expected, Filling)) continue;
    hiddenNames[i].folder = folder;
    std::snprintf(hiddenNames[i].name, HiddenNameBytes, "%s", name.c_str());
    hiddenNames[i].state.store(Full);
    return i;
  }
  return -1;  // more captures at once than slots: the name is still removed on an orderly end
}

void releaseSlot(int& slot) {
  if (slot >= 0) hiddenNames[slot].state.store(Free);
  slot = -1;
}

// A short name, hidden and not like a picture's, that no other file in the folder has.
std::string hiddenName(unsigned serial) {
  return ".veltra-" + std::to_string(getpid()) + "-" + std::to_string(serial);
}

bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A write with SIGXFSZ and SIGPIPE held back, so that passing the file size limit or a FIFO
// whose reader has gone fails the write (EFBIG, EPIPE) instead of ending the process; the
// signal it raised is then taken away.
ssize_t writeHoldingSignals(int fd, const void* data, std::size_t size) {
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGXFSZ);
  sigaddset(&held, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  if (written < 0 && (error == EFBIG || error == EPIPE)) {
    const int raised = error == EFBIG ? SIGXFSZ : SIGPIPE;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, raised);
    const timespec now{0, 0};
    if (!sigismember(&before, raised)) sigtimedwait(&one, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

}  // namespace

CaptureFile::CaptureFile() = default;

CaptureFile::~CaptureFile() {
  discard();
  if (wake_ >= 0) ::close(wake_);
}

// The eventfd that wakes a wait for a reader once the waits are limited (limitWaits before
// the open included).
void CaptureFile::prepareWaits() {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (limited_.load() && wake_ >= 0) limitWaits();
}

bool CaptureFile::openRegular(bool unnamed) {
  folder_ = ::fcntl(target_.folder(), F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) {
    fail(errno);
    return false;
  }
  // Only a regular file under the name is replaced in kind: anything else there (a symlink
  // planted meanwhile) is replaced by the rename, never followed.
  struct stat old;
  replacing_ = ::fstatat(folder_, target_.name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(old.st_mode);
  fd_ = unnamed ? ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  if (fd_ < 0 && (!unnamed || unnamedFilesUnsupported(errno))) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = hiddenName(serial++);
      fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        hiddenSlot_ = claimSlot(folder_, name);
        hidden_ = name;
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    fail(errno);
    return false;
  }
  // A replaced file keeps its owner (where this process may give it: as root, or a group of
  // its own) and who may read it, as an editor's save does.
  if (replacing_) {
    (void)::fchown(fd_, old.st_uid, old.st_gid);
    (void)::fchmod(fd_, old.st_mode & 07777);
  }
  return true;
}

// The device or FIFO kept since the start, opened for writing without waiting: a FIFO without a
// reader is tried again until one opens it, for ReaderWait (EndWait once the program ends).
bool CaptureFile::openStream() {
  const std::string kept = "/proc/self/fd/" + std::to_string(target_.stream());
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    constexpr int Flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd_ = ::open(kept.c_str(), Flags);
    if (fd_ < 0 && errno == ENOENT) {
      // No /proc: the name again, which must still lead to the file decided at the start.
      fd_ = ::open(path_.c_str(), Flags);
      if (fd_ >= 0 && identityOfDescriptor(fd_) != target_.identity()) {
        ::close(fd_);
        fd_ = -1;
        fail(std::string("it was replaced during the run"));
        return false;
      }
    }
    if (fd_ >= 0) return true;
    if (errno != ENXIO) {
      fail(errno);
      return false;
    }
    const bool limited = limited_.load();
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= (limited ? EndWait : ReaderWait)) {
      fail(limited ? std::string("no process opened it for reading while the program ended")
                   : "no process opened it for reading within " +
                         std::to_string(ReaderWait.count()) + " seconds");
      return false;
    }
    // A reader's open tells a writer nothing: look again in 10 ms (or as soon as the waits
    // are limited).
    pollfd wake{wake_, POLLIN, 0};
    ::poll(&wake, limited || wake_ < 0 ? 0 : 1, 10);
  }
}

// A device or FIFO that takes nothing now: waits until it does, or, once the program ends,
// for EndWait at most. False when it took nothing in time (or the wait failed).
bool CaptureFile::waitToWrite() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const bool limited = limited_.load();
    int timeout = -1;
    if (limited) {
      const auto left = EndWait - (std::chrono::steady_clock::now() - start);
      if (left <= std::chrono::steady_clock::duration::zero()) {
        fail(std::string("its reader took nothing for ") + std::to_string(EndWait.count()) +
             " seconds while the program ended");
        return false;
      }
      timeout =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
    }
    pollfd sources[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
    const nfds_t count = limited || wake_ < 0 ? 1 : 2;
    const int ready = ::poll(sources, count, timeout);
    if (ready < 0 && errno != EINTR) {
      fail(errno);
      return false;
    }
    if (ready > 0 && sources[0].revents != 0) return true;  // room, or an error the write sees
  }
}

void CaptureFile::limitWaits() {
  limited_.store(true);
  const std::uint64_t one = 1;
  if (wake_ >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  }
}

bool CaptureFile::writeAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = writeHoldingSignals(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && waitToWrite()) continue;
      fail(errno);
      return false;
    }
    if (written == 0) {
      fail(ENOSPC);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CaptureFile::rewrite(std::uint64_t offset, const void* data, std::size_t size) {
  if (!rewritable() || !flush()) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      fail(written < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// An unnamed file is linked under its name where the name is free; otherwise under a hidden
// name, renamed over the old file at once.
bool CaptureFile::giveName() {
  if (hidden_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const auto link = [&](const std::string& name) {
      return ::linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ||
             ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!replacing_ && link(target_.name())) return true;
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && hidden_.empty(); ++attempt) {
      const std::string name = hiddenName(serial++);
      hiddenSlot_ = claimSlot(folder_, name);
      if (link(name)) {
        hidden_ = name;
        break;
      }
      releaseSlot(hiddenSlot_);
      if (errno != EEXIST) return false;
    }
    if (hidden_.empty()) return false;
  }
  if (::renameat(folder_, hidden_.c_str(), folder_, target_.name().c_str()) != 0) return false;
  hidden_.clear();
  releaseSlot(hiddenSlot_);
  return true;
}

bool CaptureFile::closeFile() {
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool CaptureFile::syncFile() {
  return ::fsync(fd_) == 0;
}

void CaptureFile::discard() {
  if (!hidden_.empty() && folder_ >= 0) ::unlinkat(folder_, hidden_.c_str(), 0);
  hidden_.clear();
  releaseSlot(hiddenSlot_);
  close();
}

void CaptureFile::close() {
  opened_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  buffered_ = 0;
}

void removeCaptureTemporaries() noexcept {
  for (HiddenName& slot : hiddenNames) {
    int expected = Full;
    if (slot.state.compare_exchange_strong(expected, Filling)) {
      ::unlinkat(slot.folder, slot.name, 0);
      slot.state.store(Free);
    }
  }
}

bool reportUnwrittenCaptures() noexcept {
  UnwrittenCaptures& list = unwrittenCaptures();
  list.mutex.lock();  // held until the process ends
  for (const UnwrittenCapture* capture : list.captures) {
    const std::string& line = capture->line();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  return !list.captures.empty();
}

}  // namespace veltra::host
