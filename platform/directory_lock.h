// DirectoryLock: the lock that keeps a second run out of a run's
// directory, whatever happens to the lock file meanwhile.
#ifndef ETRAIL_PLATFORM_DIRECTORY_LOCK_H
#define ETRAIL_PLATFORM_DIRECTORY_LOCK_H

#include <string>

namespace platform {

// What taking a DirectoryLock came to.
struct LockOutcome {
  enum Kind { kHeld, kBusy, kFailed };
  Kind kind = kFailed;
  bool ofDirectory = false;  // kFailed: the directory could not be locked, rather than the lock file
  std::string reason;        // kFailed: why, in words
};

// An exclusive lock on the current directory for a run, taken without
// waiting and held until release() or the object goes:
//  - POSIX: a flock lock on the directory itself (opened for reading), so
//    that no removal or replacement of the lock file lets another holder
//    in. The lock file is created when missing, never through a symbolic
//    link, and only an ordinary file is taken (a FIFO is not waited for);
//    its whole-file fcntl lock (FileLock's kind) is taken and let go at
//    once, so that a program that knows only the file and holds its lock
//    keeps the run out. The lock keeps one descriptor open, the
//    directory's; with onStandardInput that one takes the place of
//    standard input, which is closed: the lock then holds no descriptor
//    beyond those the program was started with.
//  - Windows: the lock file, opened without following a link and without
//    FILE_SHARE_DELETE, so that it can be neither deleted nor replaced
//    while it is open, and locked with LockFileEx over its whole range;
//    onStandardInput has no effect.
// kBusy when another holder has the directory or the file; kFailed for
// any other reason (a directory or special file in the lock file's place,
// a file system without locks, no permission).
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { release(); }
  DirectoryLock(const DirectoryLock &) = delete;
  DirectoryLock &operator=(const DirectoryLock &) = delete;

  // Releases a lock held first. On failure nothing stays held (a lock
  // file created stays).
  LockOutcome take(const char *lockName, bool onStandardInput);
  void release();
  bool held() const { return held_; }

 private:
  LockOutcome lockFile(const char *lockName);

  bool held_ = false;
#ifdef _WIN32
  void *file_ = nullptr;
#else
  int directory_ = -1;
  int file_ = -1;  // the lock file, while it is checked
#endif
};

}  // namespace platform

#endif
