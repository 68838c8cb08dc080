// Opening only ordinary files, telling files apart, and syncing a
// directory: Win32.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

bool identityOf(HANDLE h, FileIdentity &id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.device = info.dwVolumeSerialNumber;
  id.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  id.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  id.modified = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                          info.ftLastWriteTime.dwLowDateTime);
  return true;
}

}  // namespace

// Devices such as NUL or CON open without waiting; they are refused once
// open.
std::FILE *openRegular(const char *name, const char *mode) {
  std::FILE *f = std::fopen(name, mode);
  if (!f) return nullptr;
  struct _stat64 st;
  if (_fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) return f;
  std::fclose(f);
  errno = EINVAL;
  return nullptr;
}

// msvcrt.dll predates fopen's "x" and ignores it, truncating the file.
std::FILE *createRegular(const char *name, const char *mode) {
  bool text = std::strchr(mode, 'b') == nullptr;
  bool update = std::strchr(mode, '+') != nullptr;
  int flags = (update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY);
  int fd = _open(name, flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE *f = _fdopen(fd, mode);
  if (!f) {
    _close(fd);
    DeleteFileA(name);
  }
  return f;
}

// Windows programs rarely meet symbolic links; a name is its own target.
std::string finalTarget(const std::string &name) { return name; }

bool mayFollowLink(const std::string &) { return true; }

bool mayReplace(const std::string &name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

ReplaceTarget replaceTarget(const std::string &name) {
  ReplaceTarget target;
  target.real = name;
  target.mayReplace = mayReplace(name);
  return target;
}

bool identifyFile(std::FILE *f, FileIdentity &id) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && identityOf(h, id);
}

bool identifyName(const char *name, FileIdentity &id) {
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = identityOf(h, id);
  CloseHandle(h);
  return ok;
}

// FILETIME counts 100 ns steps from 1601; calendar seconds count from 1970.
bool modificationTime(const char *name, std::time_t &when) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return false;
  const std::uint64_t steps =
      static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  const std::uint64_t kFrom1601To1970 = 116444736000000000ull;
  if (steps < kFrom1601To1970) return false;
  when = static_cast<std::time_t>((steps - kFrom1601To1970) / 10000000);
  return true;
}

// MoveFileEx without MOVEFILE_REPLACE_EXISTING never replaces a file.
Removal removeIfRead(const char *name, const FileIdentity &identity, const char *aside) {
  if (!MoveFileExA(name, aside, 0)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Removal::kAsideTaken;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Removal::kKept;
    errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES : EIO;
    return Removal::kFailed;
  }
  FileIdentity now;
  if (identifyName(aside, now) && now == identity && DeleteFileA(aside)) return Removal::kRemoved;
  return MoveFileExA(aside, name, 0) ? Removal::kKept : Removal::kKeptAside;
}

// A directory's entries are written through by the file system's journal;
// Windows offers no flush of a directory to a program.
bool syncDirectory(const char *) { return true; }

}  // namespace platform
