// The state files of the message library: POSIX.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/state_file.h"

namespace platform {

namespace {

bool isAbsolute(const char *path) { return path && path[0] == '/'; }

std::string homeDir() {
  const char *home = std::getenv("HOME");
  if (isAbsolute(home)) return home;
  const passwd *entry = getpwuid(getuid());
  return entry && isAbsolute(entry->pw_dir) ? entry->pw_dir : "";
}

// Creates dir and its missing parents with mode 0700 (existing ones keep
// theirs). True when dir is a directory at the end.
bool makeDirs(const std::string &dir) {
  for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    mkdir(dir.substr(0, at).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string userStateDir() {
  const char *xdg = std::getenv("XDG_STATE_HOME");
  std::string base = isAbsolute(xdg) ? std::string(xdg) : homeDir();
  if (base.empty()) return "";
  const std::string dir = isAbsolute(xdg) ? base + "/etrail" : base + "/.local/state/etrail";
  return makeDirs(dir) ? dir : "";
}

std::string sharedStateDir() { return "/var/lib/fidomsg"; }

StateDir stateDirKind(const std::string &dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return StateDir::kMissing;
  if (!S_ISDIR(st.st_mode)) return StateDir::kNotADirectory;
  return st.st_mode & S_IWOTH ? StateDir::kOthersMayWrite : StateDir::kSound;
}

namespace state {

// A file that another user's process has just made has its mode of the
// umask until that process's fchmod: its group may open it a moment later.
int openMade(const char *name, int flags) {
  constexpr int kTries = 200;
  int fd = ::open(name, flags);
  for (int i = 1; fd < 0 && errno == EACCES && i < kTries; i++) {
    usleep(1000);
    fd = ::open(name, flags);
  }
  return fd;
}

// O_NONBLOCK keeps the open of a FIFO from waiting. A file made new gets
// its mode exactly, past the umask.
std::FILE *open(const char *name, bool groupWritable) {
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const mode_t mode = groupWritable ? 0660 : 0600;
  int fd = ::open(name, flags | O_CREAT | O_EXCL, mode);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = openMade(name, flags);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::FILE *f = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (!created || fchmod(fd, mode) == 0) &&
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = fdopen(fd, "r+b");
  if (!f) close(fd);
  return f;
}

bool stillNamed(std::FILE *f, const char *name) {
  struct stat open {};
  struct stat named {};
  return fstat(fileno(f), &open) == 0 && stat(name, &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

bool cut(std::FILE *f, std::uint64_t size) { return ftruncate(fileno(f), static_cast<off_t>(size)) == 0; }

}  // namespace state

}  // namespace platform
