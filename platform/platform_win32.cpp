#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/ascii.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The C runtime's ceilings for stream handles: 2048 for msvcrt.dll and
// the UCRT, 512 for older runtimes.
const int kStdioCeilings[] = {2048, 512};

bool isDriveLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Windows keeps the current directory of each drive that is not current
// in the environment variable "=X:"; the full-path service and a change
// to a bare "X:" read it. The process's own changes must update it, as
// the command shell and the C runtime's chdir do.
void rememberCurrentDir() {
  char dir[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  if (n < 2 || n >= sizeof dir || dir[1] != ':') return;
  char drive = ascii::upper(dir[0]);
  if (!isDriveLetter(drive)) return;
  const char variable[4] = {'=', drive, ':', '\0'};
  SetEnvironmentVariableA(variable, dir);
}

// The pattern's last component: what follows the last separator or the
// drive's colon.
const char *maskOf(const char *pattern) {
  const char *mask = pattern;
  for (const char *p = pattern; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') mask = p + 1;
  return mask;
}

}  // namespace

bool currentDir(char *buf, std::size_t size) {
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), buf);
  return n > 0 && n < size;
}

bool changeDir(const char *dir) {
  if (!SetCurrentDirectoryA(dir)) return false;
  rememberCurrentDir();
  return true;
}

void selectDrive(char letter) {
  char drive = ascii::upper(letter);
  if (!isDriveLetter(drive)) return;
  rememberCurrentDir();
  // A bare "X:" enters the drive's remembered directory; its root serves
  // when that directory is gone.
  const char remembered[3] = {drive, ':', '\0'};
  if (SetCurrentDirectoryA(remembered)) return;
  const char root[4] = {drive, ':', '\\', '\0'};
  SetCurrentDirectoryA(root);
}

bool fullPath(const char *name, char *buf, std::size_t size) {
  if (!name || !*name) return false;
  DWORD n = GetFullPathNameA(name, static_cast<DWORD>(size), buf, nullptr);
  return n > 0 && n < size;
}

std::string ownPath(const char *argv0) {
  // The module file name is cut without notice when the buffer is too
  // small, so the buffer grows until the name leaves room to spare.
  for (DWORD size = MAX_PATH + 1; size <= 32768; size *= 2) {
    std::string buf(size, '\0');
    DWORD n = GetModuleFileNameA(nullptr, &buf[0], size);
    if (n == 0) break;
    if (n < size - 1) return buf.substr(0, n);
  }
  return argv0 ? argv0 : "";
}

std::tm toLocalTime(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

void raiseOpenFileLimit(int wanted) {
  if (_getmaxstdio() >= wanted) return;
  if (_setmaxstdio(wanted) != -1) return;
  for (int ceiling : kStdioCeilings)
    if (ceiling < wanted && ceiling > _getmaxstdio() && _setmaxstdio(ceiling) != -1) return;
}

bool removeFile(const char *name) { return DeleteFileA(name) != 0; }

bool makeReadableDirectory(const char *dir) {
  if (CreateDirectoryA(dir, nullptr)) return true;
  DWORD attributes = GetFileAttributesA(dir);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
  return false;
}

bool syncFile(std::FILE *f) { return std::fflush(f) == 0 && _commit(_fileno(f)) == 0; }

bool replaceFile(const char *source, const char *target) {
  // The file's attributes stand for the permission bits of other systems.
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  DWORD old = GetFileAttributesA(target);
  if (old != INVALID_FILE_ATTRIBUTES && (old & kept)) {
    DWORD now = GetFileAttributesA(source);
    if (now != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(source, (now & ~kept) | (old & kept));
  }
  return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool replaceFile(const char *source, const char *target, int) { return replaceFile(source, target); }

unsigned long processId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

bool makeDirectory(const char *name) {
  if (CreateDirectoryA(name, nullptr)) return true;
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool renameNoReplace(const char *source, const char *target) {
  if (MoveFileExA(source, target, MOVEFILE_WRITE_THROUGH)) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) errno = EEXIST;
  return false;
}

std::string otherOwnerOf(const std::string &) { return std::string(); }

bool mayWriteIn(const std::string &dir, std::string &reason) {
  if (_access(dir.empty() ? "." : dir.c_str(), 2) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

namespace {

// A name of one of the devices that every directory holds: CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, with any extension, letter case aside.
bool isDeviceName(const char *name) {
  const char *base = name;
  for (const char *p = name; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  std::string stem(base, std::strcspn(base, ".:"));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char *device : {"CON", "PRN", "AUX", "NUL"})
    if (ascii::equal(stem.c_str(), device)) return true;
  return stem.size() == 4 && (ascii::equal(stem.c_str(), "COM", 3) || ascii::equal(stem.c_str(), "LPT", 3)) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool mayAppend(const char *name, std::string &reason) {
  // A device opens as a file but is refused once open.
  if (isDeviceName(name)) {
    reason = "not an ordinary file";
    return false;
  }
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD type = GetFileType(h);
    CloseHandle(h);
    if (type != FILE_TYPE_DISK) {
      reason = "not an ordinary file";
      return false;
    }
  }
  DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      reason = "not an ordinary file";
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      reason = std::strerror(EACCES);
      return false;
    }
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return true;
  reason = std::strerror(error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES);
  return false;
}

bool DirSearch::first(const char *pattern, unsigned attributes) {
  names_.clear();
  at_ = 0;
  failed_ = false;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern, &data);
  if (h == INVALID_HANDLE_VALUE) {
    // No match is not a failure; a directory that is missing or cannot be read is.
    DWORD error = GetLastError();
    failed_ = error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES;
    return false;
  }
  // The system also matches the generated short names (X.PKTX has the
  // short name X~1.PKT), so the long name is matched again.
  const char *mask = maskOf(pattern);
  do {
    DWORD a = data.dwFileAttributes;
    if (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")) continue;
    const bool ordinary = !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    if (attributes & kNotOrdinary) {
      if (!ordinary && wildcardMatch(mask, data.cFileName)) names_.push_back(data.cFileName);
      continue;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) continue;
    if ((attributes & kArchiveAttribute) && !(a & FILE_ATTRIBUTE_ARCHIVE)) continue;
    if (!wildcardMatch(mask, data.cFileName)) continue;
    names_.push_back(data.cFileName);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  return !names_.empty();
}

bool DirSearch::next() { return ++at_ < names_.size(); }

const char *DirSearch::name() const { return at_ < names_.size() ? names_[at_].c_str() : ""; }

// ---- File locks and the process number ----

namespace {

// The whole range, from offset 0 to the largest one, also past the end.
bool lockWhole(HANDLE h, bool wait) {
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

}  // namespace

bool FileLock::take(std::FILE *stream, bool wait) {
  unlock();
  int fd = stream ? _fileno(stream) : -1;
  HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE || !lockWhole(h, wait)) return false;
  handle_ = h;
  stream_ = stream;
  held_ = true;
  return true;
}

bool FileLock::take(const char *name, bool wait) {
  unlock();
  if (!name) return false;
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (!lockWhole(h, wait)) {
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  held_ = true;
  return true;
}

void FileLock::unlock() {
  if (!held_) return;
  if (stream_) std::fflush(stream_);
  OVERLAPPED at{};
  UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &at);
  if (!stream_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  stream_ = nullptr;
  held_ = false;
}

// The C runtime's heap has neither call.
void releaseFreeMemory() {}

void returnBlocksWhenFreedFrom(std::size_t) {}

std::size_t spareDescriptors() { return 0; }

bool freeBytes(const std::string &dir, std::uint64_t &bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(dir.empty() ? nullptr : dir.c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}

unsigned usableCores() {
  DWORD_PTR process = 0, system = 0;
  unsigned cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1) cores++;
  return cores > 0 ? cores : 1;
}

}  // namespace platform
