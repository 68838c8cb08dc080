// The state files of the message library: Win32.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/state_file.h"

namespace platform {

std::string userStateDir() {
  char base[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", base, sizeof base);
  if (n == 0 || n >= sizeof base) return "";
  const std::string dir = std::string(base) + "\\etrail";
  CreateDirectoryA(dir.c_str(), nullptr);
  DWORD attributes = GetFileAttributesA(dir.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? dir : "";
}

std::string sharedStateDir() {
  char base[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA("ProgramData", base, sizeof base);
  if (n == 0 || n >= sizeof base) return "";
  return std::string(base) + "\\fidomsg";
}

StateDir stateDirKind(const std::string &dir) {
  DWORD attributes = GetFileAttributesA(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return StateDir::kMissing;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? StateDir::kSound : StateDir::kNotADirectory;
}

namespace state {

namespace {

// An ordinary file on a disk with one name: not a device, a directory or
// a reparse point (a symbolic link or junction opened as itself).
bool isPlainFile(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         info.nNumberOfLinks == 1;
}

}  // namespace

// Shared for reading and writing but not for deleting, so that the name
// stays with the file while any process has it open.
std::FILE *open(const char *name, bool) {
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (!isPlainFile(h)) {
    CloseHandle(h);
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE *f = _fdopen(fd, "r+b");
  if (!f) _close(fd);
  return f;
}

// open shares the file with no one who would remove or rename it, so the
// name stays with it while it is open.
bool stillNamed(std::FILE *, const char *) { return true; }

bool cut(std::FILE *f, std::uint64_t size) { return _chsize(_fileno(f), static_cast<long>(size)) == 0; }

}  // namespace state

}  // namespace platform
