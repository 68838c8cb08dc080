// Helpers of the Windows-only tests: Windows paths, file attributes, the
// current directory as the system reports it, and a second drive.
#ifndef ETRAIL_TESTS_WINDOWS_WIN_SUPPORT_H
#define ETRAIL_TESTS_WINDOWS_WIN_SUPPORT_H

#include <string>

#include "tests/support/test_support.h"

namespace wtest {

// The system's directory for temporary files, without a final backslash.
std::string tempDir();

// A fresh directory in parent (by default tempDir()), removed with all it
// holds when the object goes; named the Windows way: drive letter,
// backslashes, no separator at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string &parent = tempDir());
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  // path() and a relative name joined with a backslash.
  std::string operator/(const std::string &name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// The current directory as GetCurrentDirectoryA reports it.
std::string currentDir();

// Creates a directory; false when it cannot.
bool makeDir(const std::string &path);

// Clears the archive attribute of a file; false when the file system keeps
// it set all the same, as Wine's does for every file.
bool clearArchive(const std::string &path);

// Why a test that needs a file without the archive attribute was skipped.
extern const char kArchiveStaysSet[];

// A directory for scratch directories on a drive other than the one of
// tempDir(), or "" when the machine has none: Wine's Z: (the Linux
// root) holds the build directory, which ETRAIL_OTHER_DRIVE_DIR names.
std::string otherDriveDir();

}  // namespace wtest

#endif
