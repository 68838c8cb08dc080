// The lock of a run's directory: POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/directory_lock.h"
#include "platform/posix_lock.h"

namespace platform {

namespace {

LockOutcome outcome(LockOutcome::Kind kind, bool ofDirectory = false, const char *reason = "") {
  LockOutcome out;
  out.kind = kind;
  out.ofDirectory = ofDirectory;
  out.reason = reason;
  return out;
}

LockOutcome failure(bool ofDirectory, int error) {
  if (error == ELOOP) return outcome(LockOutcome::kFailed, ofDirectory, "it is a symbolic link");
  return outcome(LockOutcome::kFailed, ofDirectory, std::strerror(error));
}

bool heldByAnother(int error) { return error == EAGAIN || error == EACCES || error == EWOULDBLOCK; }

// Puts fd in the place of standard input, closed on exec as fd was.
int ontoStandardInput(int fd) {
  if (fd == 0) return fd;
  if (dup2(fd, 0) != 0) return fd;
  close(fd);
  fcntl(0, F_SETFD, FD_CLOEXEC);
  return 0;
}

}  // namespace

LockOutcome DirectoryLock::take(const char *lockName, bool onStandardInput) {
  release();
  directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) return failure(true, errno);
  // At once, so that the lock file can have the descriptor freed here.
  if (onStandardInput) directory_ = ontoStandardInput(directory_);
  int locked;
  do locked = flock(directory_, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  LockOutcome out = locked == 0 ? lockFile(lockName)
                    : heldByAnother(errno) ? outcome(LockOutcome::kBusy)
                                           : failure(true, errno);
  held_ = out.kind == LockOutcome::kHeld;
  if (!held_) release();
  return out;
}

LockOutcome DirectoryLock::lockFile(const char *lockName) {
  file_ = open(lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (file_ < 0) return failure(false, errno);
  struct stat st {};
  if (fstat(file_, &st) != 0) return failure(false, errno);
  if (!S_ISREG(st.st_mode)) return outcome(LockOutcome::kFailed, false, "not an ordinary file");
  // A holder of the file's lock (a program that knows only the file)
  // keeps the run out; the lock is not kept, as the directory's holds.
  bool ofd = false;
  if (!posix::lockWhole(file_, false, ofd))
    return heldByAnother(errno) ? outcome(LockOutcome::kBusy) : failure(false, errno);
  close(file_);
  file_ = -1;
  return outcome(LockOutcome::kHeld);
}

void DirectoryLock::release() {
  if (file_ >= 0) close(file_);
  if (directory_ >= 0) close(directory_);
  file_ = directory_ = -1;
  held_ = false;
}

}  // namespace platform
