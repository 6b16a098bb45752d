#include "host/capture/capture_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veltra::host {

namespace {

constexpr std::size_t BufferBytes = 1 << 16;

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
}

void CaptureFile::fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = "cannot write '" + path_ + "': " + std::strerror(error);
}

bool CaptureFile::open(const std::string& path, bool unnamed) {
  path_ = path;
  if (!capturePlaceOf(path, place_)) {
    fail(errno);
    return false;
  }
  if (place_.direct) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    folder_ = ::open(place_.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
      fail(errno);
      return false;
    }
    struct stat old;
    replacing_ = ::fstatat(folder_, place_.name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    mode_ = replacing_ ? old.st_mode & 07777 : 0;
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
    // A replaced file keeps who may read it.
    if (fd_ >= 0 && replacing_) (void)::fchmod(fd_, mode_);
  }
  if (fd_ < 0) {
    fail(errno);
    close();
    return false;
  }
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes);
  return true;
}

bool CaptureFile::writeAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = writeHoldingSignals(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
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

bool CaptureFile::flush() {
  if (failed_ || fd_ < 0) return false;
  const std::size_t size = buffered_;
  buffered_ = 0;
  return writeAll(buffer_.get(), size);
}

bool CaptureFile::write(const void* data, std::size_t size) {
  if (failed_ || fd_ < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (buffered_ + size > BufferBytes) {
    if (!flush()) return false;
    if (size > BufferBytes) return writeAll(bytes, size);
  }
  std::memcpy(buffer_.get() + buffered_, bytes, size);
  buffered_ += size;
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
// name, renamed over the old file at once. The new content reaches the disk before it replaces
// an old file, so that a crash leaves the one or the other.
bool CaptureFile::giveName() {
  if (replacing_ && ::fsync(fd_) != 0) return false;
  if (hidden_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const auto link = [&](const std::string& name) {
      return ::linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ||
             ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!replacing_ && link(place_.name)) return true;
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
  if (::renameat(folder_, hidden_.c_str(), folder_, place_.name.c_str()) != 0) return false;
  hidden_.clear();
  releaseSlot(hiddenSlot_);
  return true;
}

bool CaptureFile::commit() {
  if (failed_ || fd_ < 0) return false;
  if (!flush()) {
    discard();
    return false;
  }
  if (!place_.direct && !giveName()) {
    fail(errno);
    discard();
    return false;
  }
  if (::close(fd_) != 0 && place_.direct) fail(errno);
  fd_ = -1;
  close();
  return !failed_;
}

void CaptureFile::discard() {
  if (!hidden_.empty() && folder_ >= 0) ::unlinkat(folder_, hidden_.c_str(), 0);
  hidden_.clear();
  releaseSlot(hiddenSlot_);
  close();
}

void CaptureFile::close() {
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

}  // namespace veltra::host
