// Opening only ordinary files, telling files apart, and syncing a
// directory: POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

FileIdentity identityOf(const struct stat &st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// Opens name with flags; with strict, a missing file is created only
// where no symbolic link stands (O_EXCL refuses even a dangling one),
// and an existing one is opened as flags say.
int openNoCreatingThroughLink(const char *name, int flags, bool strict) {
  if (!strict || !(flags & O_CREAT)) return open(name, flags, 0666);
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = open(name, flags & ~O_CREAT, 0666);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(name, flags | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    // Created meanwhile, or a dangling link: the first open tells which.
  }
  errno = ELOOP;
  return -1;
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
// is truncated only once it is known to be an ordinary one.
std::FILE *openRegular(const char *name, const char *mode) {
  bool update = std::strchr(mode, '+') != nullptr;
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (mode[0]) {
    case 'r':
      flags |= update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT;
      break;
    case 'a':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  int fd = openNoCreatingThroughLink(name, flags, mode[0] == 'a');
  if (fd < 0) return nullptr;
  int error = 0;
  struct stat st {};
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  // F_SETFL changes only the status flags among these: O_APPEND stays.
  else if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (mode[0] == 'w' && ftruncate(fd, 0) != 0))
    error = errno;
  std::FILE *f = error ? nullptr : fdopen(fd, mode);
  if (!f) {
    if (!error) error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

std::FILE *createRegular(const char *name, const char *mode) {
#ifdef __GLIBC__
  // Exclusive ("x") and closed on exec ("e") by the C library itself, which
  // then need not ask the descriptor for its mode as fdopen does.
  return std::fopen(name, (std::string(mode) + "xe").c_str());
#else
  bool update = std::strchr(mode, '+') != nullptr;
  int fd = open(name, (update ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE *f = fdopen(fd, mode);
  if (!f) {
    int error = errno;
    close(fd);
    unlink(name);
    errno = error;
  }
  return f;
#endif
}

std::string finalTarget(const std::string &name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char *real = realpath(name.c_str(), nullptr);
  if (!real) return name;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

namespace {

bool runAsRoot() {
  // The program never changes its user.
  static const bool root = geteuid() == 0;
  return root;
}

}  // namespace

bool mayFollowLink(const std::string &name) {
  struct stat link {};
  if (!runAsRoot() || lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  std::string::size_type slash = name.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return false;
  if (!(st.st_mode & (S_IWGRP | S_IWOTH))) return true;
  return link.st_uid == 0 || link.st_uid == st.st_uid;
}

bool mayReplace(const std::string &name) { return access(name.c_str(), W_OK) == 0 || access(name.c_str(), F_OK) != 0; }

ReplaceTarget replaceTarget(const std::string &name) {
  ReplaceTarget target;
  target.real = name;
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    target.permissions = ReplaceTarget::kNoFile;
    return target;
  }
  if (S_ISLNK(st.st_mode)) {
    target.mayFollow = mayFollowLink(name);
    if (!target.mayFollow) return target;
    target.real = finalTarget(name);
    target.mayReplace = mayReplace(target.real);
    return target;
  }
  target.mayReplace = access(name.c_str(), W_OK) == 0;
  target.permissions = static_cast<int>(st.st_mode & 07777);
  return target;
}

bool identifyFile(std::FILE *f, FileIdentity &id) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) return false;
  id = identityOf(st);
  return true;
}

bool identifyName(const char *name, FileIdentity &id) {
  struct stat st {};
  if (stat(name, &st) != 0) return false;
  id = identityOf(st);
  return true;
}

bool modificationTime(const char *name, std::time_t &when) {
  struct stat st {};
  if (stat(name, &st) != 0) return false;
  when = st.st_mtime;
  return true;
}

namespace {

// Moves name to aside, which must not exist, as renameNoReplace does. On
// a file system with neither such a rename nor second names, aside is
// first created empty and exclusively, so that the rename replaces
// nothing but that; a run cut off between the two leaves it empty, and
// the next run's scan removes it.
bool moveAside(const char *name, const char *aside) {
  if (renameNoReplace(name, aside)) return true;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  int fd = open(aside, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  if (rename(name, aside) == 0) return true;
  int error = errno;
  unlink(aside);
  errno = error;
  return false;
}

}  // namespace

Removal removeIfRead(const char *name, const FileIdentity &identity, const char *aside) {
  if (!moveAside(name, aside))
    return errno == EEXIST ? Removal::kAsideTaken : errno == ENOENT ? Removal::kKept : Removal::kFailed;
  FileIdentity now;
  if (identifyName(aside, now) && now == identity) {
    if (unlink(aside) == 0) return Removal::kRemoved;
    int error = errno;
    Removal back = renameNoReplace(aside, name) ? Removal::kFailed : Removal::kKeptAside;
    errno = error;
    return back;
  }
  // Back to its name unless a newer file has taken it.
  return renameNoReplace(aside, name) ? Removal::kKept : Removal::kKeptAside;
}

bool syncDirectory(const char *dir) {
  int fd = open(*dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

}  // namespace platform
