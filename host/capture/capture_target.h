// The target of a capture (--screenshot, --record): decided once, before the program runs, and
// kept, so that a file that could never be written is refused at once and what is written at
// the end is what was checked.
//
// A regular file (or a free name) is kept as a descriptor of its folder and its name there:
// the file is made in that folder and given that name, whatever happens to the path or to the
// name meanwhile (a symlink planted under the name is replaced, never followed). A character
// device or FIFO is kept as a descriptor of the file itself (O_PATH: nothing is opened yet, so
// nothing waits for a FIFO's reader), opened for writing when the first bytes go out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace veltra::host {

// Where a capture to path goes: the folder and name of a regular file (path itself, or the end
// of its symlinks), or the device or FIFO that path names.
struct CapturePlace {
  std::string folder, name;  // a regular file: the folder ("." for none) and the name in it
  bool direct = false;       // a character device or FIFO: written directly at path
  bool exists = false;       // the regular file exists
};
// False, with errno set, when the symlinks cannot be followed (a loop, an unreadable link).
bool capturePlaceOf(const std::string& path, CapturePlace& place);

// What a name opens, to tell whether two names (or a name and a descriptor) are one file.
struct FileIdentity {
  enum class Kind : std::uint8_t { None, File, NewName, Device };
  Kind kind = Kind::None;
  dev_t device = 0;  // File: the file system; NewName: the folder's; Device: the device number
  ino_t inode = 0;   // File: the file; NewName: the folder
  std::string name;  // NewName: the name in the folder
  bool operator==(const FileIdentity&) const = default;
};

// What the open descriptor fd is: a terminal by the terminal behind it (/dev/tty and the
// terminal's own name are one), another device by its number.
FileIdentity identityOfDescriptor(int fd);

class CaptureTarget {
 public:
  CaptureTarget() = default;
  ~CaptureTarget();
  CaptureTarget(CaptureTarget&& other) noexcept;
  CaptureTarget& operator=(CaptureTarget&& other) noexcept;
  CaptureTarget(const CaptureTarget&) = delete;
  CaptureTarget& operator=(const CaptureTarget&) = delete;

  // True when a capture can be written to path: a regular file or a free name in a folder where
  // files can be made (through any symlinks the system lets this process follow), or a
  // character device or FIFO that may be written, and not the program's own standard output.
  // Otherwise false, and error says why in one line. Nothing is left behind.
  bool decide(const std::string& path, std::string& error);

  const std::string& path() const { return path_; }
  const std::string& refusal() const { return refusal_; }  // why decide was false
  bool decided() const { return folder_ >= 0 || stream_ >= 0; }
  bool direct() const { return stream_ >= 0; }
  int folder() const { return folder_; }  // a regular file's folder (O_PATH)
  const std::string& name() const { return name_; }
  int stream() const { return stream_; }  // a device or FIFO (O_PATH)
  const FileIdentity& identity() const { return identity_; }
  // Writes to it are lost whatever shares it (the null device): no other capture is harmed.
  bool discardsWrites() const;

 private:
  bool decideNow(const std::string& path, std::string& error);
  // True, with error said and the target let go, when the decided target is the program's own
  // standard output (which the null device may be too).
  bool refuseStandardOutput(const std::string& path, std::string& error);
  void close();

  std::string path_;
  std::string refusal_;
  int folder_ = -1;
  std::string name_;
  int stream_ = -1;
  FileIdentity identity_;
};

// True when a capture can be written to path (CaptureTarget::decide, the target then let go).
bool checkCaptureTarget(const std::string& path, std::string& error);

// True when a and b (neither empty) name the same file: both captures cannot go there.
bool sameCaptureTarget(const std::string& a, const std::string& b);

}  // namespace veltra::host
