// dosStr: a Str used as a DOS-style file name (optional drive and colon,
// backslash or slash between directories, extension after the last dot);
// cDir: guard that makes a directory current for as long as it lives.
#ifndef ETRAIL_LIB_FILENAME_H
#define ETRAIL_LIB_FILENAME_H

#include "lib/str.h"

// Size of a path buffer, terminator included: names of up to 259
// characters, 143 in the DOS build.
#ifdef ETRAIL_DOS_LIMITS
constexpr int kPathBufferSize = 144;
#else
constexpr int kPathBufferSize = 260;
#endif
// Longest directory, name or extension taken from a split name.
constexpr int kNamePartMax = kPathBufferSize - 1 < 255 ? kPathBufferSize - 1 : 255;

// The operations require a string that is not null and return the string.
// A rebuilt name joins drive, directory (ending in a separator), name and
// extension (starting with a dot) and is cut to kPathBufferSize - 1.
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
  // the platform cannot give one.
  dosStr &fullPath();
};

// Records the current drive and directory and makes dir current; the
// destructor makes the recorded ones current again, whether or not the
// change succeeded. When the current directory cannot be recorded the
// guard changes nothing, since it could not undo the change.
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
