#include <direct.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

bool fixedClock = false;
std::time_t fixedTime = 0;

}  // namespace

std::FILE *consoleOut() { return stdout; }
std::FILE *consoleErr() { return stderr; }

bool currentDir(char *buf, std::size_t size) {
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), buf);
  return n > 0 && n < size;
}

bool changeDir(const char *dir) { return SetCurrentDirectoryA(dir) != 0; }

void selectDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') _chdrive(letter - 'A' + 1);
}

bool fullPath(const char *name, char *buf, std::size_t size) {
  if (!name || !*name) return false;
  DWORD n = GetFullPathNameA(name, static_cast<DWORD>(size), buf, nullptr);
  return n > 0 && n < size;
}

std::string ownPath(const char *argv0) {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n > 0 && n < sizeof buf) return std::string(buf, n);
  return argv0 ? argv0 : "";
}

std::tm localTime() {
  std::time_t t = calendarTime();
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::time_t calendarTime() { return fixedClock ? fixedTime : std::time(nullptr); }

void fixClock(const std::time_t *t) {
  fixedClock = t != nullptr;
  if (t) fixedTime = *t;
}

void raiseOpenFileLimit(int wanted) {
  if (_getmaxstdio() < wanted) _setmaxstdio(wanted);
}

void atExit(void (*fn)()) { std::atexit(fn); }

bool removeFile(const char *name) { return DeleteFileA(name) != 0; }

bool syncFile(std::FILE *f) { return std::fflush(f) == 0 && _commit(_fileno(f)) == 0; }

bool replaceFile(const char *source, const char *target) {
  return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool DirSearch::first(const char *pattern, unsigned attributes) {
  names_.clear();
  at_ = 0;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern, &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    DWORD a = data.dwFileAttributes;
    if (a & FILE_ATTRIBUTE_DIRECTORY) continue;
    if ((attributes & kArchiveAttribute) && !(a & FILE_ATTRIBUTE_ARCHIVE)) continue;
    names_.push_back(data.cFileName);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  return !names_.empty();
}

bool DirSearch::next() { return ++at_ < names_.size(); }

const char *DirSearch::name() const { return at_ < names_.size() ? names_[at_].c_str() : ""; }

}  // namespace platform
