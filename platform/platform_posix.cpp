/*
 * Implements the platform layer for POSIX systems: paths, directories, renames, write checks,
 * directory search, file locks and resource figures. The free functions keep no state of their own
 * and report failure through their result, some with the cause in errno or a reason string.
 * DirSearch is filled and sorted in one go by first, then walked with next and name. FileLock
 * holds one lock at a time, and each take drops the former one before it tries.
 */
#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_lock.h"

namespace platform {

namespace {

bool copyOut(const std::string &s, char *buf, std::size_t size) {
  if (s.size() + 1 > size) return false;
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return true;
}

// Joins and normalises lexically ("." and ".." and repeated slashes), as
// the full-path service of other systems does, without touching the disk.
std::string normalise(const std::string &path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string &p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  // A trailing slash survives: "/a//b/../c/" leaves the parts a and c and comes back as "/a/c/",
  // while "/" gets no second slash.
  if (path.size() > 1 && path.back() == '/' && out != "/") out += "/";
  return out;
}

}  // namespace

bool currentDir(char *buf, std::size_t size) { return getcwd(buf, size) != nullptr; }

bool changeDir(const char *dir) { return chdir(dir) == 0; }

void selectDrive(char) {}

bool fullPath(const char *name, char *buf, std::size_t size) {
  if (!name || !*name) return false;
  std::string path = name;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    path = std::string(cwd) + "/" + path;
  }
  return copyOut(normalise(path), buf, size);
}

std::string ownPath(const char *argv0) {
  // readlink cuts a name that fills the buffer without notice.
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // Only a result shorter than the buffer is known to be whole. Otherwise argv0 is resolved
  // against the current directory, or failing that returned as given.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  if (argv0 && realpath(argv0, buf)) return buf;
  return argv0 ? argv0 : "";
}

std::tm toLocalTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

void raiseOpenFileLimit(int wanted) {
  if (wanted <= 0) return;
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  rlim_t want = static_cast<rlim_t>(wanted);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < want) {
    // Only the soft limit moves, and no higher than the hard one: 8192 wanted under a hard limit
    // of 4096 gives 4096.
    lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? want : std::min(want, lim.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

bool removeFile(const char *name) { return unlink(name) == 0; }

bool makeReadableDirectory(const char *dir) {
  if (mkdir(dir, 0755) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  // stat follows links, so a link to a directory is accepted here; makeDirectory refuses one
  // through lstat.
  if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool syncFile(std::FILE *f) { return std::fflush(f) == 0 && fsync(fileno(f)) == 0; }

bool replaceFile(const char *source, const char *target) {
  struct stat old {};
  // The mode is copied before the rename, so that the new content does not first appear under
  // target with other permissions. The mask drops the file type bits.
  if (stat(target, &old) == 0) chmod(source, old.st_mode & 07777);
  return rename(source, target) == 0;
}

bool replaceFile(const char *source, const char *target, int permissions) {
  if (permissions == ReplaceTarget::kUnknown) return replaceFile(source, target);
  if (permissions != ReplaceTarget::kNoFile) chmod(source, static_cast<mode_t>(permissions));
  return rename(source, target) == 0;
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

bool makeDirectory(const char *name) {
  if (mkdir(name, 0700) == 0) return true;
  struct stat st {};
  return errno == EEXIST && lstat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// source and target are two names of one file: the rename of source to
// target was cut off after its first step, and removing source ends it.
bool finishRename(const char *source, const char *target) {
  struct stat from {}, to {};
  // Inode numbers are unique only within one file system, so the device must match too.
  if (lstat(source, &from) == 0 && lstat(target, &to) == 0 && S_ISREG(from.st_mode) && from.st_dev == to.st_dev &&
      from.st_ino == to.st_ino)
    return unlink(source) == 0;
  errno = EEXIST;
  return false;
}

}  // namespace

bool renameNoReplace(const char *source, const char *target) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return finishRename(source, target);
  // These errors can mean that the kernel or file system lacks the flag, so link and unlink are
  // tried instead; other errors are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A second name is made first: link() never replaces either.
  if (link(source, target) != 0) return errno == EEXIST && finishRename(source, target);
  // If the process stops before this unlink, both names remain; the next call then meets EEXIST
  // and finishRename removes source.
  return unlink(source) == 0;
}

bool mayAppend(const char *name, std::string &reason) {
  struct stat st {};
  // As openRegular and the link rule refuse them.
  if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (!mayFollowLink(name)) {
      reason = "another user's link in a directory others can write";
      return false;
    }
    if (stat(name, &st) != 0) {
      reason = "a link that leads to nothing";
      return false;
    }
  }
  if (stat(name, &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      reason = "not an ordinary file";
      return false;
    }
    if (access(name, W_OK) == 0) return true;
    reason = std::strerror(errno);
    return false;
  }
  // Only a missing file leads on to the directory check, since it would have to be created there.
  if (errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }
  std::string dir(name);
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  if (access(dir.c_str(), W_OK | X_OK) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

std::string otherOwnerOf(const std::string &dir) {
  struct stat st {};
  // An owner is reported only when the process runs as root and the directory belongs to another
  // user; otherwise, or when stat fails, the result is empty.
  if (geteuid() != 0 || stat(dir.c_str(), &st) != 0 || st.st_uid == 0) return std::string();
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return "user " + std::to_string(st.st_uid);
}

bool mayWriteIn(const std::string &dir, std::string &reason) {
  if (access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool DirSearch::first(const char *pattern, unsigned attributes) {
  names_.clear();
  at_ = 0;
  failed_ = false;
  std::string dir = ".";
  const char *mask = pattern;
  if (const char *slash = std::strrchr(pattern, '/')) {
    dir.assign(pattern, static_cast<std::size_t>(slash - pattern + 1));
    mask = slash + 1;
  }
  DIR *d = opendir(dir.c_str());
  if (!d) {
    failed_ = true;
    return false;
  }
  while (dirent *e = readdir(d)) {
    if (!wildcardMatch(mask, e->d_name) || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st {};
    const bool ordinary = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Keeps ordinary files without kNotOrdinary and everything else with it. As stat follows
    // links, a link to a regular file counts as ordinary and a dangling one does not.
    if (ordinary != ((attributes & kNotOrdinary) != 0)) names_.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names_.begin(), names_.end());
  return !names_.empty();
}

bool DirSearch::next() { return ++at_ < names_.size(); }

// The pointer is into names_ and goes stale when first clears the list. Past the last match the
// result is an empty string.
const char *DirSearch::name() const { return at_ < names_.size() ? names_[at_].c_str() : ""; }

// ---- File locks and the process number ----

namespace {

// A write lock, or an unlock, of the whole file from offset 0.
bool setLock(int fd, int command, short type) {
  // Zeroing also clears l_pid, which open file description locks require to be 0.
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  // A length of 0 reaches to the end of the file, however far it grows.
  range.l_len = 0;
  int result;
  do result = fcntl(fd, command, &range);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

bool posix::lockWhole(int fd, bool wait, bool &ofd) {
#ifdef F_OFD_SETLKW
  ofd = true;
  if (setLock(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, F_WRLCK)) return true;
  // A kernel older than these locks refuses the command itself.
  if (errno != EINVAL) return false;
#endif
  // This older kind of lock belongs to the process, not to the open file description. ofd tells
  // the caller which kind was tried last, because unlock must release with the matching command.
  ofd = false;
  return setLock(fd, wait ? F_SETLKW : F_SETLK, F_WRLCK);
}

bool FileLock::take(std::FILE *stream, bool wait) {
  unlock();
  int fd = stream ? fileno(stream) : -1;
  if (fd < 0 || !posix::lockWhole(fd, wait, ofd_)) return false;
  fd_ = fd;
  // A set stream_ marks the descriptor as borrowed: unlock then flushes the stream but leaves
  // closing it to the caller.
  stream_ = stream;
  held_ = true;
  return true;
}

bool FileLock::take(const char *name, bool wait) {
  unlock();
  int fd = name ? open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666) : -1;
  if (fd < 0) return false;
  if (!posix::lockWhole(fd, wait, ofd_)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  held_ = true;
  return true;
}

void FileLock::unlock() {
  if (!held_) return;
  // Buffered output must reach the file while the lock is still held, or another process could
  // take the lock before the data arrives.
  if (stream_) std::fflush(stream_);
#ifdef F_OFD_SETLK
  setLock(fd_, ofd_ ? F_OFD_SETLK : F_SETLK, F_UNLCK);
#else
  setLock(fd_, F_SETLK, F_UNLCK);
#endif
  if (!stream_) close(fd_);
  fd_ = -1;
  stream_ = nullptr;
  held_ = false;
}

void releaseFreeMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void returnBlocksWhenFreedFrom(std::size_t bytes) {
#ifdef __GLIBC__
  // Blocks from about this size up get their own mapping, which free hands straight back to the
  // system.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
#else
  (void)bytes;
#endif
}

// Returns 0 also when the count cannot be made. With a limit of 1024 and 11 entries listed, 10
// remain after taking off the listing's own, which leaves 1014.
std::size_t spareDescriptors() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  DIR *d = opendir("/proc/self/fd");
  if (!d) return 0;
  std::size_t open = 0;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') open++;
  closedir(d);
  // The listing's own descriptor was among them.
  open = open > 0 ? open - 1 : 0;
  if (lim.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1) - open;
  std::size_t most = static_cast<std::size_t>(lim.rlim_cur);
  return most > open ? most - open : 0;
}

bool freeBytes(const std::string &dir, std::uint64_t &bytes) {
  struct statvfs disk {};
  if (statvfs(dir.empty() ? "." : dir.c_str(), &disk) != 0) return false;
  // f_bavail counts blocks available to unprivileged users, in units of f_frsize. Widening before
  // the multiplication avoids overflow where the block count type is narrower.
  bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  return true;
}

unsigned usableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the cores this process may run on: pinned to 2 of 8, it gets 2. If
  // the query fails, the number of cores online serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(cores) : 1;
}

}  // namespace platform
