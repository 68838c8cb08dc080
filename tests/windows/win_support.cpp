/*
 * Wraps ANSI Win32 calls and std::filesystem for tests. Scratch directories get their parent from
 * tempDir() unless given one, and otherDriveDir() compares its drive with that of tempDir().
 * Failures surface as exceptions, false or an empty string, depending on the helper.
 */
#include "tests/windows/win_support.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace wtest {

namespace {

std::string windowsForm(const fs::path &p) { return fs::path(p).make_preferred().string(); }

std::string uniqueName() {
  static std::atomic<int> serial{0};
  return "etrail-win-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
}

}  // namespace

std::string tempDir() {
  std::string dir = windowsForm(fs::temp_directory_path());
  // A drive root such as "C:\" has three characters and keeps its backslash, since "C:" alone
  // means that drive's current directory.
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

ScratchDir::ScratchDir(const std::string &parent) {
  for (;;) {
    path_ = parent + "\\" + uniqueName();
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    // A name already taken, perhaps left by an earlier process with the same id, moves on to the
    // next serial.
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + path_);
  }
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path_.c_str(), sizeof full, full, nullptr);
  // A result of sizeof full or more is the size needed, with full not filled, so path_ stays as
  // built.
  if (n > 0 && n < sizeof full) path_ = full;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string currentDir() {
  char buf[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

bool makeDir(const std::string &path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

const char kArchiveStaysSet[] =
    "this file system keeps the archive attribute of every file set (Wine does), so no file lacks it";

bool clearArchive(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("no file " + path);
  a &= ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
  // A file with only the archive bit leaves a at 0, passed as FILE_ATTRIBUTE_NORMAL.
  if (!SetFileAttributesA(path.c_str(), a ? a : FILE_ATTRIBUTE_NORMAL))
    throw std::runtime_error("cannot set attributes of " + path);
  return !(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_ARCHIVE);
}

std::string otherDriveDir() {
  std::string dir = windowsForm(ETRAIL_OTHER_DRIVE_DIR);
  std::string temp = tempDir();
  if (dir.size() < 2 || dir[1] != ':' || temp.size() < 2) return "";
  // Setting bit 0x20 folds letter case: 'C' (0x43) and 'c' (0x63) both give 0x63.
  if ((dir[0] | 0x20) == (temp[0] | 0x20)) return "";
  DWORD a = GetFileAttributesA(dir.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? dir : "";
}

}  // namespace wtest
