// A capture file on Windows: written under a short hidden name in the folder of the target and
// renamed over it when complete (MoveFileEx, replacing an existing file at once), so that an end
// at any moment before leaves the old file or nothing. The hidden name is removed on every end
// the process can act on. A device or pipe is written directly, opened with the first bytes;
// Windows' writes to a pipe wait for its reader as long as it takes (limitWaits has nothing to
// bound there).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "host/capture/capture_file.h"
#include "host/capture/unwritten_captures.h"

namespace veltra::host {

namespace {

// The hidden files in use, for removal at an end at once: each slot holds the file's full
// name, and is in use while its state is Full.
constexpr int Slots = 4;
constexpr std::size_t HiddenPathBytes = MAX_PATH * 2;
enum SlotState : int { Free, Filling, Full };
struct HiddenName {
  std::atomic<int> state{Free};
  char path[HiddenPathBytes] = {};
};
HiddenName hiddenNames[Slots];

int claimSlot(const std::string& path) {
  static const bool registered = std::atexit([] { removeCaptureTemporaries(); }) == 0;
  static_cast<void>(registered);
  if (path.size() >= HiddenPathBytes) return -1;
  for (int i = 0; i < Slots; ++i) {
    int expected = Free;
    if (!hiddenNames[i].state.compare_exchange_strong(expected, Filling)) continue;
    std::snprintf(hiddenNames[i].path, HiddenPathBytes, "%s", path.c_str());
    hiddenNames[i].state.store(Full);
    return i;
  }
  return -1;  // more captures at once than slots: the name is still removed on an orderly end
}

void releaseSlot(int& slot) {
  if (slot >= 0) hiddenNames[slot].state.store(Free);
  slot = -1;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.ends_with('\\') || folder.ends_with('/') || folder.ends_with(':'))
    return folder + name;
  return folder + "\\" + name;
}

// A short name, hidden and not like a picture's, that no other file in the folder has.
std::string hiddenName(unsigned serial) {
  return ".veltra-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial);
}

int errnoOfSystem(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      return EIO;
  }
}

// The folder that the target holds, by its own name now.
std::string folderPathOf(int folder) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(folder));
  char name[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleA(handle, name, sizeof name, VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof name) return {};
  std::string path(name, length);
  if (path.starts_with("\\\\?\\")) path.erase(0, 4);
  return path;
}

}  // namespace

CaptureFile::CaptureFile() = default;

CaptureFile::~CaptureFile() {
  discard();
}

// Nothing to prepare: Windows' writes to a pipe are not bounded (see the top of the file).
void CaptureFile::prepareWaits() {}

// Windows has no unnamed files: the hidden name always.
bool CaptureFile::openRegular(bool) {
  const std::string folder = folderPathOf(target_.folder());
  if (folder.empty()) {
    fail(errnoOfSystem(GetLastError()));
    return false;
  }
  const DWORD attributes = GetFileAttributesA(inFolder(folder, target_.name()).c_str());
  replacing_ =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = inFolder(folder, hiddenName(serial++));
    fd_ = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) {
      hiddenSlot_ = claimSlot(name);
      hidden_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  fail(errno);
  return false;
}

bool CaptureFile::openStream() {
  fd_ = ::_open(path_.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ >= 0) return true;
  fail(errno);
  return false;
}

void CaptureFile::limitWaits() {
  limited_.store(true);
}

bool CaptureFile::writeAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > 0x100000 ? 0x100000u : static_cast<unsigned>(size);
    const int written = ::_write(fd_, data, chunk);
    if (written < 0) {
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
  if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
    fail(errno);
    return false;
  }
  const bool written = writeAll(static_cast<const std::uint8_t*>(data), size);
  if (::_lseeki64(fd_, 0, SEEK_END) < 0) fail(errno);
  return written && !failed_;
}

// The hidden file, closed, renamed over the target in its folder.
bool CaptureFile::giveName() {
  if (!closeFile()) return false;
  const std::string folder = folderPathOf(target_.folder());
  const std::string target = inFolder(folder, target_.name());
  if (folder.empty() || MoveFileExA(hidden_.c_str(), target.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    errno = errnoOfSystem(GetLastError());
    return false;
  }
  hidden_.clear();
  releaseSlot(hiddenSlot_);
  return true;
}

bool CaptureFile::closeFile() {
  return ::_close(std::exchange(fd_, -1)) == 0;
}

bool CaptureFile::syncFile() {
  return ::_commit(fd_) == 0;
}

void CaptureFile::discard() {
  close();
  if (!hidden_.empty()) DeleteFileA(hidden_.c_str());
  hidden_.clear();
  releaseSlot(hiddenSlot_);
}

void CaptureFile::close() {
  opened_ = false;
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  buffered_ = 0;
}

void removeCaptureTemporaries() noexcept {
  for (HiddenName& slot : hiddenNames) {
    int expected = Full;
    if (slot.state.compare_exchange_strong(expected, Filling)) {
      DeleteFileA(slot.path);
      slot.state.store(Free);
    }
  }
}

bool reportUnwrittenCaptures() noexcept {
  UnwrittenCaptures& list = unwrittenCaptures();
  list.mutex.lock();  // held until the process ends
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  for (const UnwrittenCapture* capture : list.captures) {
    const std::string& line = capture->line();
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  return !list.captures.empty();
}

}  // namespace veltra::host
