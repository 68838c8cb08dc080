/*
 * Edits file names by taking them apart and joining them again, and switches the current directory
 * for a limited time. The name operations share split and join: each changes or clears some parts
 * and assigns the joined text back, and a null string is returned untouched. The directory guard
 * works on fixed buffers instead, and gives up before it changes anything when a name does not
 * fit.
 */
#include "lib/filename.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

struct NameParts {
  std::string drive, dir, name, ext;
};

// C:\FIDO\MAIL.PKT gives "C:", "\FIDO\", "MAIL" and ".PKT". The dot is sought only after the last
// separator, so a dot in a directory name never starts an extension.
NameParts split(const char *full) {
  NameParts parts;
  const char *p = full;
  if (p[0] && p[1] == ':') {
    parts.drive.assign(p, 2);
    p += 2;
  }
  const char *lastSep = nullptr;
  for (const char *q = p; *q; q++)
    if (isSeparator(*q)) lastSep = q;
  if (lastSep) {
    parts.dir.assign(p, static_cast<std::size_t>(lastSep - p + 1));
    p = lastSep + 1;
  }
  const char *dot = std::strrchr(p, '.');
  if (dot) {
    parts.name.assign(p, static_cast<std::size_t>(dot - p));
    parts.ext = dot;
  } else {
    parts.name = p;
  }
  return parts;
}

std::string join(const NameParts &parts) {
  std::string out = parts.drive + parts.dir;
  out += parts.name;
  if (!parts.ext.empty() && parts.ext[0] != '.') out += '.';
  out += parts.ext;
  return out;
}

}  // namespace

dosStr &dosStr::forceExt(const char *ext) {
  if (!text || !ext) return *this;
  NameParts parts = split(text);
  // An empty ext leaves a lone dot: MAIL.PKT becomes "MAIL.".
  parts.ext = std::string(".") + (ext[0] == '.' ? ext + 1 : ext);
  *this = join(parts).c_str();
  return *this;
}

dosStr &dosStr::defExt(const char *ext) {
  if (!text || !ext) return *this;
  NameParts parts = split(text);
  // A name that ends in a dot has the extension "." and so counts as having one.
  if (!parts.ext.empty()) return *this;
  return forceExt(ext);
}

dosStr &dosStr::justPath() {
  if (!text) return *this;
  NameParts parts = split(text);
  parts.name.clear();
  parts.ext.clear();
  *this = join(parts).c_str();
  return *this;
}

dosStr &dosStr::justFile() {
  if (!text) return *this;
  NameParts parts = split(text);
  parts.drive.clear();
  parts.dir.clear();
  *this = join(parts).c_str();
  return *this;
}

dosStr &dosStr::fullPath() {
  if (!text) return *this;
  char buf[kPathBufferSize];
  if (platform::fullPath(text, buf, sizeof buf)) *this = buf;
  return *this;
}

bool dosStr::fitsPathBuffer() const { return text && std::strlen(text) < static_cast<std::size_t>(kPathBufferSize); }

cDir::cDir(const char *dir) : savedDir(nullptr), changed(0) {
  savedDir = new (std::nothrow) char[kPathBufferSize + 1];
  if (!savedDir) return;
  if (!platform::currentDir(savedDir, kPathBufferSize)) {
    delete[] savedDir;
    // A null savedDir tells the destructor that there is nothing to restore.
    savedDir = nullptr;
    return;
  }
  if (!dir) return;
  // A name cut to fit could name another, existing directory.
  std::size_t len = std::strlen(dir);
  char work[kPathBufferSize];
  if (len >= sizeof work) return;
  std::memcpy(work, dir, len + 1);
  // C:\FIDO\ becomes C:\FIDO; a root such as C:\ or / keeps its separator.
  if (len > 1 && work[len - 1] == platform::kDirSeparator && work[len - 2] != ':') work[len - 1] = '\0';
  // The absolute form is needed for its first character, the drive, which is selected before the
  // directory is changed.
  char absolute[kPathBufferSize];
  if (!platform::fullPath(work, absolute, sizeof absolute)) return;
  platform::selectDrive(absolute[0]);
  changed = platform::changeDir(absolute) ? 1 : 0;
  // A failed change must not leave another drive current.
  if (!changed) {
    // The drive comes first here too, then its directory, the same order as in the destructor.
    platform::selectDrive(savedDir[0]);
    platform::changeDir(savedDir);
  }
}

cDir::~cDir() {
  if (!savedDir) return;
  platform::selectDrive(savedDir[0]);
  platform::changeDir(savedDir);
  delete[] savedDir;
  savedDir = nullptr;
}
