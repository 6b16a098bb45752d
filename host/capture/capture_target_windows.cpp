// The target of a capture on Windows: no symbolic links are followed (a link on Windows is
// replaced by the renamed file, as Windows' own programs do); a device (NUL, CON, a COM port)
// or a pipe is written directly.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/capture/capture_target.h"

namespace veltra::host {

namespace {

std::size_t lastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = lastSeparator(path);
  if (slash == std::string::npos) {
    // "C:name" is a name in the current folder of drive C.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
  }
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = lastSeparator(path);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == std::string::npos && name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  return name;
}

// A device or a pipe that exists, asked without opening it for writing.
bool isDeviceOrPipe(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

std::string cannot(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

// Whether a file can be made in folder: a probe, gone when closed.
int probeFolder(const std::string& folder) {
  const std::string probe = folder + "\\.veltra-probe-" + std::to_string(GetCurrentProcessId());
  const HANDLE handle = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errnoOf(GetLastError());
  CloseHandle(handle);
  return 0;
}

std::string fullName(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return {};
  std::string name(full, length);
  // Names differ in case only: the same file (ASCII letters; others are rare in captures).
  for (char& c : name)
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

bool capturePlaceOf(const std::string& path, CapturePlace& place) {
  place = CapturePlace{};
  if (isDeviceOrPipe(path)) {
    place.direct = true;
    return true;
  }
  place.folder = folderOf(path);
  place.name = nameOf(path);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  place.exists = attributes != INVALID_FILE_ATTRIBUTES;
  return true;
}

bool checkCaptureTarget(const std::string& path, std::string& error) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') {
    error = "not a file name: '" + path + "'";
    return false;
  }
  CapturePlace place;
  capturePlaceOf(path, place);
  if (place.direct) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = cannot(path, EISDIR);
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      error = cannot(path, EACCES);
      return false;
    }
  } else if (const DWORD why = GetLastError();
             why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
    error = cannot(path, errnoOf(why));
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
  CapturePlace one, other;
  if (!capturePlaceOf(a, one) || !capturePlaceOf(b, other) || one.direct || other.direct)
    return false;
  const std::string name = fullName(a);
  return !name.empty() && name == fullName(b);
}

}  // namespace veltra::host
