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
#include <functional>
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

// True when a file name can follow dir directly: dir ends with a directory
// separator ('/' too, where there are drives), or with the colon of a
// drive.
inline bool endsWithSeparator(const std::string &dir) {
  if (dir.empty()) return false;
  char last = dir.back();
  return last == kDirSeparator || (kHasDrives && (last == '/' || last == ':'));
}

// dir with a separator behind it, unless a file name can follow it
// directly already; empty stands for the root directory.
inline std::string directoryPrefix(const std::string &dir) {
  return endsWithSeparator(dir) ? dir : dir + kDirSeparator;
}

// Attribute bit of an ordinary file that a directory search asks for.
constexpr unsigned kArchiveAttribute = 0x20;
// A directory search for the entries that are not ordinary files
// (directories, FIFOs, devices, links that lead nowhere or to such).
constexpr unsigned kNotOrdinary = 0x10000;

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

// Calendar time t as local date and time. The clock itself is a
// FileSystem's (file_system.h).
std::tm toLocalTime(std::time_t t);

// Raises the process's limit of open files to at least wanted, as far as
// the system allows.
void raiseOpenFileLimit(int wanted);

// Deletes a file. False on failure.
bool removeFile(const char *name);

// Makes the directory dir that others may read (POSIX mode 0755; its
// parent must exist), or finds one there, through a symbolic link too.
// On failure errno tells why (ENOTDIR: something else has the name).
bool makeReadableDirectory(const char *dir);

// Creates a directory that only this user may enter (POSIX mode 0700),
// or finds one there already. False when name is anything else or cannot
// be created.
bool makeDirectory(const char *name);

// Flushes a stream and asks the system to put its data on the disk.
// False when either fails.
bool syncFile(std::FILE *f);

// Replaces target by source in one step, so that target is always either
// its old or its new content. Keeps target's permission bits. False on
// failure, when source is left in place for the caller to remove.
bool replaceFile(const char *source, const char *target);
// The same with target's permission bits known (ReplaceTarget::permissions).
bool replaceFile(const char *source, const char *target, int permissions);

// The number of the running process as the system counts them (POSIX
// getpid, Windows GetCurrentProcessId): no two processes that run at the
// same time have the same.
unsigned long processId();

// Renames source to target, which must not exist: an existing target is
// never replaced. False on failure (errno EEXIST when target exists).
// Where the file system cannot rename without replacing, target is made a
// second name of the file and source then removed: a rename cut off
// between the two leaves the file under both names, and the next rename
// of source to target finishes it (a target that is source's own file
// under a second name is not another file).
bool renameNoReplace(const char *source, const char *target);

// Whether name could be opened for appending without creating or
// changing anything now: an existing name must be an ordinary file this
// process may write, a missing one must lie in a directory it may write;
// a link must lead somewhere and be one mayFollowLink follows. False with
// the reason (the system's text, or what is wrong) otherwise.
bool mayAppend(const char *name, std::string &reason);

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
// truncated only once it is known to be ordinary. With "a" a missing
// file is never created through a symbolic link (a dangling link is
// refused, errno EEXIST or ELOOP); an existing file is appended to
// through one. Null on failure.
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

// What replacing name needs to know of it: the file it leads to (finalTarget),
// whether it may be followed (mayFollowLink) and replaced (mayReplace),
// and the permission bits that the file replacing it takes.
struct ReplaceTarget {
  static constexpr int kNoFile = -1;   // no file there: no bits to keep
  static constexpr int kUnknown = -2;  // the bits are read when it is replaced
  std::string real;
  bool mayFollow = true;
  bool mayReplace = true;
  int permissions = kUnknown;
};

// All of it found at once: an ordinary file or none with one look at the
// name (and one at its right to be written), a link as the functions above
// tell.
ReplaceTarget replaceTarget(const std::string &name);

// False when name is a symbolic link that this process, run as root, must
// not write through: one in a directory that others may write (its group
// or others write bit set), owned neither by root nor by the directory's
// owner, as Linux's rule for sticky directories (fs.protected_symlinks)
// has it. Only the link name itself is looked at. True for every other
// name, and always on Windows.
bool mayFollowLink(const std::string &name);

// The first directory on path, from its first component to the whole of
// it, that is a symbolic link mayFollowLink refuses; empty when there is
// none (always on Windows).
std::string refusedLinkOnPath(const std::string &path);

// Run as root: the name of the user other than root who owns dir ("user
// N" when the number has no name). Empty otherwise, and always on
// Windows.
std::string otherOwnerOf(const std::string &dir);

// Whether this process may create and remove files in dir; false with
// the reason (the system's text) otherwise.
bool mayWriteIn(const std::string &dir, std::string &reason);

// The identity of an open file, and of the file a name leads to (links
// followed). False when the system cannot tell.
bool identifyFile(std::FILE *f, FileIdentity &id);
bool identifyName(const char *name, FileIdentity &id);

// When the file a name leads to was last written, in calendar seconds;
// false when the system cannot tell.
bool modificationTime(const char *name, std::time_t &when);

// What removeIfRead did with a file.
enum class Removal {
  kRemoved,     // it was the file read, and it is gone
  kKept,        // name is missing, or another file is back in its place
  kFailed,      // the file could not be moved or deleted: errno tells why; it is kept under name
  kKeptAside,   // another file, which stays under aside: a newer one took name meanwhile
  kAsideTaken,  // aside exists already; nothing was done
};

// Deletes the file at name only when it is the one identity tells, however
// files are renamed to name meanwhile: the file is renamed to aside, a
// name beside it that no one else uses (an existing aside is never
// replaced), told there, and deleted when it is the one; any other goes
// back to name unless a newer file took name meanwhile, which is never
// replaced.
Removal removeIfRead(const char *name, const FileIdentity &identity, const char *aside);

// Puts the directory's entries (files created, renamed or removed in it)
// on the disk; "" is the current directory. False on failure.
bool syncDirectory(const char *dir);

// Directory search by wildcard pattern ("*" and "?", letter case ignored)
// in the pattern's directory: lists the ordinary files that the attribute
// mask admits, directories never; with kNotOrdinary, only the other
// entries ("." and ".." aside). The POSIX search lists names in ascending
// byte order so that a run is reproducible.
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

// ---- File locks ----

// An exclusive lock on a whole file (every byte, also those past its
// end), of the byte-range kind that other programs sharing the file take
// and respect, so that they see it and it waits for theirs:
//  - POSIX: an fcntl write lock from offset 0 over the whole file. Where
//    the system has them (Linux) it is an open-file-description lock
//    (F_OFD_SETLKW, F_OFD_SETLK): like a flock lock it belongs to the
//    open file the FileLock locked, two FileLocks conflict even within one
//    process, and closing another descriptor of the file does not drop
//    it. Elsewhere it is the classic process-owned lock (F_SETLKW,
//    F_SETLK), which any close of the file by the process drops. Both
//    conflict with the classic locks of other processes. Advisory: a
//    program that takes no lock can still read and write the file.
//  - Windows: LockFileEx over the whole range. Mandatory: while it is
//    held, no other handle, not even one of this process, can read or
//    write the file; only the locked stream or handle can.
// lock waits until the file is free; tryLock does not wait and fails at
// once when another holder has it. Both lock the same kind of lock and
// give false when the system refuses it. The lock is released by unlock
// or when the FileLock goes; a FileLock holds one lock at a time, so
// locking again first releases the one it holds.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { unlock(); }
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

  // Locks the file of an open stream, which must stay open while the
  // lock is held. False when the stream has no file of the system behind
  // it (a stream in memory), or on POSIX when it was opened for reading
  // only.
  bool lock(std::FILE *stream) { return take(stream, true); }
  bool tryLock(std::FILE *stream) { return take(stream, false); }
  // Opens the named file for reading and writing, creating it empty when
  // it is missing, and locks it; the FileLock keeps it open until the
  // lock is released. False when it cannot be opened or locked (then
  // nothing is kept open; a file it created stays).
  bool lock(const char *name) { return take(name, true); }
  bool tryLock(const char *name) { return take(name, false); }
  // Flushes a locked stream, then releases the lock; a file opened by
  // name is closed. Nothing happens when no lock is held.
  void unlock();
  bool held() const { return held_; }

 private:
  bool take(std::FILE *stream, bool wait);
  bool take(const char *name, bool wait);

  bool held_ = false;
  std::FILE *stream_ = nullptr;  // the locked stream; null when locked by name
#ifdef _WIN32
  void *handle_ = nullptr;
#else
  int fd_ = -1;
  bool ofd_ = false;  // an open-file-description lock, not a classic one
#endif
};

// ---- State that the processes of a user share ----

// The directory of this user's state files of the message library,
// created with any missing parents (on POSIX with mode 0700):
//  - POSIX: $XDG_STATE_HOME/etrail when XDG_STATE_HOME is an absolute
//    path, else .local/state/etrail in $HOME, or, when HOME is unset or
//    not absolute, in the home directory of the password database;
//  - Windows: etrail in %LOCALAPPDATA%.
// "" when there is no such directory and it cannot be created.
std::string userStateDir();

// The directory of the state that the processes of every user of the
// message library share when no other is named: /var/lib/fidomsg on
// POSIX, fidomsg in %ProgramData% on Windows ("" without ProgramData).
// Never created here: the administrator makes it, writable by the group
// of the users that post.
std::string sharedStateDir();

// What a directory meant for shared state is.
enum class StateDir {
  kSound,           // a directory that no one beyond its owner and group may write
  kMissing,         // nothing of that name, or it cannot be looked at
  kNotADirectory,   // something else of that name
  kOthersMayWrite,  // a directory that any user may write (POSIX)
};
StateDir stateDirKind(const std::string &dir);

// The most a state file may hold (updateStateFile).
constexpr std::size_t kMaxStateFileSize = 4096;

// Changes a small file that processes share, one process at a time.
// Opens name for reading and writing, creating it empty (POSIX mode 0600)
// when it is missing, never through a symbolic link (Windows: a reparse
// point), and only an ordinary file that has no other name (one hard
// link); waits for its exclusive lock (a FileLock), and when the name has
// meanwhile been removed or given to another file, opens it again. Under
// the lock it hands update the file's content and, when update returns
// true, writes the changed content in its place (cutting what is left
// behind) before it releases the lock. While it is open on Windows, the
// file can be neither removed nor renamed. False, the file unchanged,
// when it cannot be opened, is not such a file, holds more than
// kMaxStateFileSize bytes, cannot be locked or read, or update returns
// false; false too when the write fails, which may leave the file cut.
// Not synced: after a power cut the file may hold an older content.
// With groupWritable, a file it creates gets mode 0660 on POSIX (whatever
// the umask), so that the users of its group may update it too.
bool updateStateFile(const std::string &name, const std::function<bool(std::string &content)> &update,
                     bool groupWritable = false);

// The processor cores this process may run on (at least 1): those of its
// affinity mask, so that a run confined to some cores (taskset, a cpuset,
// a job object) starts no more threads than they can carry.
unsigned usableCores();

// Hands the heap's free memory back to the system. Memory that work on
// threads freed stays with the C library otherwise (in a pool per thread),
// resident, though no later work of other threads can take it.
void releaseFreeMemory();

// From now on, every heap block of at least bytes is taken from the
// system and handed back to it when freed, so that work that makes and
// frees such blocks on several threads holds only the blocks alive at
// once, not each thread's largest. No effect where the C library has no
// such setting.
void returnBlocksWhenFreedFrom(std::size_t bytes);

// How many more files the process may open now; 0 when that cannot be
// told (Windows: the C runtime does not tell).
std::size_t spareDescriptors();

// The bytes that this process may still write on the disk that holds dir
// ("" the current directory) into bytes; false when that cannot be told.
bool freeBytes(const std::string &dir, std::uint64_t &bytes);

}  // namespace platform

#endif
