#include "host/capture/capture_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace veltra::host {

namespace {

constexpr int SymlinkHops = 40;  // as the kernel's own limit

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
  if (::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    place.direct = true;
    return true;
  }
  std::string target = path;
  for (int hop = 0;; ++hop) {
    struct stat link;
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (hop == SymlinkHops) {
      errno = ELOOP;
      return false;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return false;
    const std::string to(buffer, static_cast<std::size_t>(length));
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

// Whether a file can be made in folder: an unnamed one, which leaves nothing behind, or where
// the file system has none, a short hidden one removed at once.
int probeFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  const std::string probe = folder + "/.veltra-probe-" + std::to_string(getpid());
  const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) return errno;
  ::close(made);
  ::unlink(probe.c_str());
  return 0;
}

// The absolute name of a regular file's place, for comparing two that do not both exist.
std::string absoluteName(const CapturePlace& place) {
  char folder[PATH_MAX];
  if (::realpath(place.folder.c_str(), folder) == nullptr) return {};
  return std::string(folder) + "/" + place.name;
}

}  // namespace

bool checkCaptureTarget(const std::string& path, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = "not a file name: '" + path + "'";
    return false;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = cannot(path, EISDIR);
      return false;
    }
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
      error = cannot(path, errno);
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      error = "cannot write '" + path + "': not a regular file, character device or FIFO";
      return false;
    }
  } else if (errno != ENOENT) {
    error = cannot(path, errno);
    return false;
  }
  CapturePlace place;
  if (!capturePlaceOf(path, place)) {
    error = cannot(path, errno);
    return false;
  }
  if (const int failure = probeFolder(place.folder); failure != 0) {
    error = cannot(path, failure);
    return false;
  }
  return true;
}

bool sameCaptureTarget(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat first, second;
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  CapturePlace one, other;
  if (!capturePlaceOf(a, one) || !capturePlaceOf(b, other) || one.direct || other.direct)
    return false;
  const std::string name = absoluteName(one);
  return !name.empty() && name == absoluteName(other);
}

}  // namespace veltra::host
