// The target of a capture on Windows, decided once before the program runs. A regular file (or a
// free name) is kept as its folder, held open so that it cannot be renamed or removed during the
// run, and its name there; no link is followed (a link under the name is replaced by the
// renamed file, as Windows' own programs do). A device (NUL, CON, a COM port) or a pipe is kept
// as a handle that writes nothing, and opened for writing when the first bytes go out. A file
// is known by its full name, in which case does not count.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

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

HANDLE openForNothing(const std::string& path, DWORD flags) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

// A device or a pipe that exists, asked without opening it for writing.
bool isDeviceOrPipe(const std::string& path) {
  const HANDLE handle = openForNothing(path, FILE_FLAG_BACKUP_SEMANTICS);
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

// Names that differ in case only are the same file (ASCII letters; others are rare here).
std::string sameCase(std::string name) {
  for (char& c : name)
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string fullName(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return sameCase(path);
  return sameCase(std::string(full, length));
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

// A system handle as a descriptor of the C library's, which close() gives back.
int descriptorOf(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (fd < 0) CloseHandle(handle);
  return fd;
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
  place.exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return true;
}

FileIdentity identityOfDescriptor(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return {};
  if (GetFileType(handle) != FILE_TYPE_DISK) return {FileIdentity::Kind::Device, 0, 0, {}};
  char name[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleA(handle, name, sizeof name, VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof name) return {};
  std::string path(name, length);
  if (path.starts_with("\\\\?\\")) path.erase(0, 4);
  return {FileIdentity::Kind::File, 0, 0, sameCase(path)};
}

void CaptureTarget::close() {
  if (folder_ >= 0) ::_close(folder_);
  if (stream_ >= 0) ::_close(stream_);
  folder_ = stream_ = -1;
  name_.clear();
  identity_ = {};
}

bool CaptureTarget::discardsWrites() const {
  return identity_.kind == FileIdentity::Kind::Device &&
         (identity_.name == "\\\\.\\NUL" || identity_.name == "NUL");
}

bool CaptureTarget::decideNow(const std::string& path, std::string& error) {
  close();
  path_ = path;
  if (path.empty() || path.back() == '/' || path.back() == '\\') {
    error = "not a file name: '" + path + "'";
    return false;
  }
  const auto refuse = [&](int cause) {
    error = cannot(path, cause);
    close();
    return false;
  };
  if (isDeviceOrPipe(path)) {
    const HANDLE handle = openForNothing(path, 0);
    if (handle == INVALID_HANDLE_VALUE) return refuse(errnoOf(GetLastError()));
    stream_ = descriptorOf(handle);
    if (stream_ < 0) return refuse(EMFILE);
    identity_ = {FileIdentity::Kind::Device, 0, 0, fullName(path)};
    return true;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool found = attributes != INVALID_FILE_ATTRIBUTES;
  if (!found) {
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) return refuse(errnoOf(why));
  }
  if (found && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse(EISDIR);
  if (found && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return refuse(EACCES);
  const std::string folder = folderOf(path);
  const HANDLE held = openForNothing(folder, FILE_FLAG_BACKUP_SEMANTICS);
  if (held == INVALID_HANDLE_VALUE) return refuse(errnoOf(GetLastError()));
  folder_ = descriptorOf(held);
  if (folder_ < 0) return refuse(EMFILE);
  name_ = nameOf(path);
  identity_ = {found ? FileIdentity::Kind::File : FileIdentity::Kind::NewName, 0, 0,
               fullName(path)};
  if (const int failure = probeFolder(folder); failure != 0) return refuse(failure);
  return !refuseStandardOutput(path, error);
}

bool sameCaptureTarget(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  CaptureTarget one, other;
  std::string ignored;
  if (!one.decide(a, ignored) || !other.decide(b, ignored)) return false;
  // A file that exists and the same name not yet made are one file too.
  const auto named = [](const FileIdentity& identity) {
    return identity.kind == FileIdentity::Kind::Device
               ? identity
               : FileIdentity{FileIdentity::Kind::File, 0, 0, identity.name};
  };
  return !one.discardsWrites() && named(one.identity()) == named(other.identity());
}

}  // namespace veltra::host
