// The platform layer: every service the program needs from the operating
// system, behind one small interface. platform_posix.cpp and
// platform_win32.cpp implement it; no other file includes system headers
// beyond the C++ standard library.
#ifndef ETRAIL_PLATFORM_PLATFORM_H
#define ETRAIL_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

#ifdef _WIN32
constexpr char kDirSeparator = '\\';
constexpr bool kHasDrives = true;
#else
constexpr char kDirSeparator = '/';
constexpr bool kHasDrives = false;
#endif

// Attribute bit of an ordinary file that a directory search asks for.
constexpr unsigned kArchiveAttribute = 0x20;

// Console streams: progress text and error messages.
std::FILE *consoleOut();
std::FILE *consoleErr();

// Writes the current directory, drive included where there is one, into
// buf (size bytes with the terminator). False when it does not fit or
// cannot be read.
bool currentDir(char *buf, std::size_t size);

// Makes dir the current directory. False on failure.
bool changeDir(const char *dir);

// Makes the drive of the given letter current (either case). No effect
// on a platform without drives.
void selectDrive(char letter);

// Writes the absolute form of name, resolved against the current drive
// and directory, into buf (size bytes with the terminator). The name need
// not exist. False when the name is empty or the result does not fit.
bool fullPath(const char *name, char *buf, std::size_t size);

// The full path of the running program file; argv0 is the first
// command-line argument, used where the system cannot tell.
std::string ownPath(const char *argv0);

// Local date and time, and calendar time in seconds. The run takes its
// clock from its FileSystem (file_system.h); these are the message
// library's.
std::tm localTime();
std::tm toLocalTime(std::time_t t);
std::time_t calendarTime();

// Pins the clock to t for tests; a null t lets it run again.
void fixClock(const std::time_t *t);

// Raises the process's limit of open files to at least wanted, as far as
// the system allows.
void raiseOpenFileLimit(int wanted);

// Deletes a file. False on failure.
bool removeFile(const char *name);

// Flushes a stream and asks the system to put its data on the disk.
// False when either fails.
bool syncFile(std::FILE *f);

// Replaces target by source in one step, so that target is always either
// its old or its new content. Keeps target's permission bits. False on
// failure, when source is left in place for the caller to remove.
bool replaceFile(const char *source, const char *target);

// What tells one file from another and whether it changed: the device
// and file number, the size and the time of the last write.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;

  bool operator==(const FileIdentity &o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified;
  }
  bool operator!=(const FileIdentity &o) const { return !(*this == o); }
};

// Opens name as fopen does with mode ("r", "w" or "a", with "b" and "+"),
// but only an ordinary file: a FIFO, a device or a directory is refused
// (errno EINVAL) without waiting for it, and a file opened with "w" is
// truncated only once it is known to be ordinary. Null on failure.
std::FILE *openRegular(const char *name, const char *mode);

// Creates name, which must not exist (not even as a link), and opens it
// with mode ("w" text or "wb", with "+"). Null on failure, errno EEXIST
// when the name is taken.
std::FILE *createRegular(const char *name, const char *mode);

// The file that name leads to when it is a symbolic link (links followed
// to the end), else name itself.
std::string finalTarget(const std::string &name);

// False when name exists and this process may not write it.
bool mayReplace(const std::string &name);

// The identity of an open file, and of the file a name leads to (links
// followed). False when the system cannot tell.
bool identifyFile(std::FILE *f, FileIdentity &id);
bool identifyName(const char *name, FileIdentity &id);

// Puts the directory's entries (files created, renamed or removed in it)
// on the disk; "" is the current directory. False on failure.
bool syncDirectory(const char *dir);

// Directory search by wildcard pattern ("*" and "?", letter case ignored)
// in the pattern's directory: lists the ordinary files that the attribute
// mask admits, directories never. The POSIX search lists names in
// ascending byte order so that a run is reproducible.
class DirSearch {
 public:
  // Starts a search; false when nothing matches.
  bool first(const char *pattern, unsigned attributes);
  // Moves to the next entry; false when none is left.
  bool next();
  // Name of the current entry, without directory.
  const char *name() const;
  // True when the last first() could not read the pattern's directory
  // (missing, not a directory, no right to read it), rather than finding
  // nothing in it.
  bool failed() const { return failed_; }

 private:
  std::vector<std::string> names_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// True when name matches the wildcard pattern, ignoring ASCII case.
bool wildcardMatch(const char *pattern, const char *name);

}  // namespace platform

#endif
