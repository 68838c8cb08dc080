// dosStr: a Str used as a DOS-style file name (optional drive and colon,
// backslash or slash between directories, extension after the last dot);
// cDir: guard that makes a directory current for as long as it lives.
#ifndef ETRAIL_LIB_FILENAME_H
#define ETRAIL_LIB_FILENAME_H

#include <climits>

#include "lib/str.h"

// Size of a path buffer, terminator included: what the system allows, so
// names of up to kPathBufferSize - 1 characters. The system's PATH_MAX on
// POSIX systems (4096 on Linux), MAX_PATH (260) on Windows, 144 in the
// DOS build.
#if defined(ETRAIL_DOS_LIMITS)
constexpr int kPathBufferSize = 144;
#elif defined(_WIN32)
constexpr int kPathBufferSize = 260;
#elif defined(PATH_MAX)
constexpr int kPathBufferSize = PATH_MAX;
#else
constexpr int kPathBufferSize = 4096;
#endif

// The operations require a string that is not null and return the string.
// A rebuilt name joins drive, directory (ending in a separator), name and
// extension (starting with a dot). No part and no rebuilt name is ever
// cut, since a shorter name could be another, existing file: a result too
// long for a path buffer is built whole, and the caller must test
// fitsPathBuffer() before it gives the name to a file or a directory.
class dosStr : public Str {
 public:
  dosStr(const char *s = nullptr) : Str(s) {}
  explicit dosStr(unsigned n) : Str(n) {}
  dosStr(const dosStr &other) : Str(other) {}
  using Str::operator=;
  dosStr &operator=(const dosStr &other) {
    Str::operator=(other);
    return *this;
  }

  // Replaces the extension; a leading dot is added when ext lacks one.
  dosStr &forceExt(const char *ext);
  // As forceExt, unless the final component already contains a dot.
  dosStr &defExt(const char *ext);
  // Keeps drive and directory, the directory with its final separator.
  dosStr &justPath();
  // Keeps name and extension.
  dosStr &justFile();
  // The absolute form for the current drive and directory; unchanged when
  // the platform cannot give one, as when it would not fit a path buffer.
  dosStr &fullPath();

  // True when the name fits a path buffer: not null, and at most
  // kPathBufferSize - 1 characters.
  bool fitsPathBuffer() const;
};

// Records the current drive and directory and makes dir current; the
// destructor makes the recorded ones current again, whether or not the
// change succeeded. When the current directory cannot be recorded (as when
// it is longer than a path buffer holds) the guard changes nothing, since
// it could not undo the change; nor does it when dir or its absolute form
// does not fit a path buffer, rather than enter a directory of a cut name.
class cDir {
 public:
  char *savedDir;
  int changed;

  explicit cDir(const char *dir);
  ~cDir();
  cDir(const cDir &) = delete;
  cDir &operator=(const cDir &) = delete;

  // 1 when dir became the current directory.
  int valid() const { return changed; }
};

#endif
