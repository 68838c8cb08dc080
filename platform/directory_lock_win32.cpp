// The lock of a run's directory: Win32.
#include <windows.h>

#include <string>

#include "platform/directory_lock.h"

namespace platform {

namespace {

// ofDirectory keeps its default false, since here only the lock file is ever locked.
LockOutcome outcome(LockOutcome::Kind kind, const std::string &reason = "") {
  LockOutcome out;
  out.kind = kind;
  out.reason = reason;
  return out;
}

// The system's words for an error code, without the closing period.
std::string describe(DWORD error) {
  char text[256];
  // Without IGNORE_INSERTS a message with placeholders would look for arguments that are not
  // passed. On failure n is 0, the text stays empty and the bare number is returned.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out.empty() ? "error " + std::to_string(error) : out;
}

bool ordinary(DWORD attributes) {
  return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

LockOutcome DirectoryLock::take(const char *lockName, bool) {
  release();
  LockOutcome out = lockFile(lockName);
  held_ = out.kind == LockOutcome::kHeld;
  // lockFile may fail with its handle still open in file_; this closes it.
  if (!held_) release();
  return out;
}

LockOutcome DirectoryLock::lockFile(const char *lockName) {
  // A missing file reports INVALID_FILE_ATTRIBUTES, which has every bit set and would look like a
  // directory; hence the separate test. The check is repeated on the handle below, because the
  // name may lead to something else by the time it is opened.
  DWORD attributes = GetFileAttributesA(lockName);
  if (attributes != INVALID_FILE_ATTRIBUTES && !ordinary(attributes))
    return outcome(LockOutcome::kFailed, "not an ordinary file");
  // No FILE_SHARE_DELETE: while this handle is open the file can be neither
  // deleted nor renamed, nor another put in its place.
  HANDLE h = CreateFileA(lockName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? outcome(LockOutcome::kBusy)
                                            : outcome(LockOutcome::kFailed, describe(error));
  }
  // Stored before the checks, so that release() can close it whichever one fails.
  // INVALID_HANDLE_VALUE never gets here, so null alone means no file.
  file_ = h;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return outcome(LockOutcome::kFailed, describe(GetLastError()));
  if (!ordinary(info.dwFileAttributes) || GetFileType(h) != FILE_TYPE_DISK)
    return outcome(LockOutcome::kFailed, "not an ordinary file");
  // The zeroed OVERLAPPED starts the range at offset 0, and both length halves at MAXDWORD reach
  // past any file's end, so a newly created, empty file can be locked too.
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) {
    DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION ? outcome(LockOutcome::kBusy)
                                         : outcome(LockOutcome::kFailed, describe(error));
  }
  return outcome(LockOutcome::kHeld);
}

// Closing the handle also lets the LockFileEx lock go. A second call finds null and does nothing.
void DirectoryLock::release() {
  if (file_) CloseHandle(static_cast<HANDLE>(file_));
  file_ = nullptr;
  held_ = false;
}

}  // namespace platform
