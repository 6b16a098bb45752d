/*
 * Turns a path into a held target on Linux before any bytes are written. decideNow follows the
 * path with stat, then takes one of two ways: a character device or FIFO is kept as an O_PATH
 * descriptor of itself, a regular file or free name as an O_PATH descriptor of its folder plus the
 * name there. Along the way it fills identity_, which is compared with standard output at the end
 * and, in sameCaptureTarget, with a second target. Refusals carry an errno value into one line of
 * text, so errno has to be read before another call can change it.
 */
#include "host/capture/capture_target.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace veltra::host {

namespace {

constexpr int SymlinkHops = 40;  // as the kernel's own limit

// "a/b.png" gives "a", "/b.png" gives "/" and "b.png" gives ".", so the result can always be
// opened as a folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool capturePlaceOf(const std::string& path, CapturePlace& place) {
  place = CapturePlace{};
  struct stat info;
  // stat follows symlinks, so a link to a device counts as direct too. A failure is no error here:
  // the name may be free.
  if (::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    place.direct = true;
    return true;
  }
  std::string target = path;
  for (int hop = 0;; ++hop) {
    struct stat link;
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    // Forty links are followed; a forty-first ends in ELOOP.
    if (hop == SymlinkHops) {
      errno = ELOOP;
      return false;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return false;
    const std::string to(buffer, static_cast<std::size_t>(length));
    // A relative link counts from the folder of the link, not from the current one: "out/a"
    // pointing to "b" becomes "out/b".
    target = to.front() == '/' || target.find('/') == std::string::npos
                 ? to
                 : folderOf(target) + "/" + to;
  }
  place.folder = folderOf(target);
  place.name = nameOf(target);
  place.exists = ::stat(target.c_str(), &info) == 0;
  return true;
}

namespace {

std::string cannot(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

// Whether a file can be made in the folder: an unnamed one, which leaves nothing behind, or
// where the file system has none, a short hidden one removed at once.
int probeFolder(int folder) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  // These errors mean that unnamed files are not supported here, so the named probe decides.
  // Another error, such as EACCES, is already the answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  const std::string probe = ".veltra-probe-" + std::to_string(getpid());
  const int made = ::openat(folder, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) return errno;
  ::close(made);
  ::unlinkat(folder, probe.c_str(), 0);
  return 0;
}

FileIdentity identityOfStat(const struct stat& info) {
  FileIdentity identity;
  if (S_ISCHR(info.st_mode)) {
    identity.kind = FileIdentity::Kind::Device;
    identity.device = info.st_rdev;
  } else {
    // A FIFO lands here as well, known by its inode like a regular file.
    identity.kind = FileIdentity::Kind::File;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return identity;
}

// The terminal behind a terminal device: the controlling terminal behind /dev/tty, the
// foreground console behind /dev/console, the terminal itself otherwise.
bool terminalBehind(int fd, dev_t& device) {
  unsigned int number = 0;
  // On failure device keeps its value, which identityOfDescriptor relies on for devices that are
  // no terminals.
  if (::ioctl(fd, TIOCGDEV, &number) != 0) return false;
  device = static_cast<dev_t>(number);  // the kernel's encoding, the same as makedev's
  return true;
}

// /dev/tty and /dev/console stand for another terminal, which only an open descriptor tells.
bool standsForAnotherTerminal(dev_t device) {
  return device == makedev(5, 0) || device == makedev(5, 1);
}

}  // namespace

FileIdentity identityOfDescriptor(int fd) {
  struct stat info;
  // A closed descriptor gives Kind::None, which equals no decided target.
  if (::fstat(fd, &info) != 0) return {};
  FileIdentity identity = identityOfStat(info);
  if (identity.kind == FileIdentity::Kind::Device) terminalBehind(fd, identity.device);
  return identity;
}

// Leaves path_ in place, and may be called repeatedly since the descriptors become -1.
void CaptureTarget::close() {
  if (folder_ >= 0) ::close(folder_);
  if (stream_ >= 0) ::close(stream_);
  folder_ = stream_ = -1;
  name_.clear();
  identity_ = {};
}

bool CaptureTarget::discardsWrites() const {
  return identity_.kind == FileIdentity::Kind::Device && identity_.device == makedev(1, 3);
}

bool CaptureTarget::decideNow(const std::string& path, std::string& error) {
  close();
  path_ = path;
  if (path.empty() || path.back() == '/') {
    error = "not a file name: '" + path + "'";
    return false;
  }
  // The cause is taken by value, so close() cannot change the errno being reported.
  const auto refuse = [&](int cause) {
    error = cannot(path, cause);
    close();
    return false;
  };
  // The system follows the symlinks as it lets this process (protected_symlinks included).
  struct stat info;
  const bool found = ::stat(path.c_str(), &info) == 0;
  // ENOENT goes on: the name is free, or a symlink points to a file not made yet.
  if (!found && errno != ENOENT) return refuse(errno);
  if (found && S_ISDIR(info.st_mode)) return refuse(EISDIR);
  if (found && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    // Opening with O_PATH does not check write permission, so it is asked here, for the effective
    // user.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return refuse(errno);
    stream_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat kept;
    if (stream_ < 0 || ::fstat(stream_, &kept) != 0) return refuse(errno);
    identity_ = identityOfStat(kept);
    if (identity_.kind == FileIdentity::Kind::Device && standsForAnotherTerminal(kept.st_rdev)) {
      // An O_PATH descriptor takes no ioctl, hence this brief real open. O_NOCTTY keeps the
      // terminal from becoming the controlling one. If it fails, the device's own number stays.
      const int terminal = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (terminal >= 0) {
        terminalBehind(terminal, identity_.device);
        ::close(terminal);
      }
    }
  } else if (found && !S_ISREG(info.st_mode)) {
    error = "cannot write '" + path + "': not a regular file, character device or FIFO";
    return false;
  } else {
    CapturePlace place;
    if (!capturePlaceOf(path, place)) return refuse(errno);
    folder_ = ::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return refuse(errno);
    name_ = place.name;
    // What the system found is what is kept: the same file, or nothing under the name.
    struct stat kept;
    const bool there = ::fstatat(folder_, name_.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0;
    // A symlink planted since the stat has its own inode, so it is caught here.
    if (there != found || (there && (kept.st_dev != info.st_dev || kept.st_ino != info.st_ino)))
      return refuse(ELOOP);
    if (there) {
      identity_ = identityOfStat(kept);
    } else {
      struct stat folder;
      if (::fstat(folder_, &folder) != 0) return refuse(errno);
      // The folder's inode and the name identify a file not made yet, so "a.png" and "./a.png" are
      // equal.
      identity_ = {FileIdentity::Kind::NewName, folder.st_dev, folder.st_ino, name_};
    }
    // Needed for an existing file too, since its new content is first a new file in this folder.
    if (const int failure = probeFolder(folder_); failure != 0) return refuse(failure);
  }
  return !refuseStandardOutput(path, error);
}

bool sameCaptureTarget(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  CaptureTarget one, other;
  std::string ignored;
  if (!one.decide(a, ignored) || !other.decide(b, ignored)) return false;
  // Two captures to /dev/null are not a clash, so they give false.
  return !one.discardsWrites() && one.identity() == other.identity();
}

}  // namespace veltra::host
