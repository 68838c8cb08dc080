/*
 * Creates the output directory, reads whole files through stdio, and writes by filling a hidden
 * sibling file that a rename then puts in place.
 */
#include "map/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool makeDirectory(const std::string &dir) {
  if (::mkdir(dir.c_str(), 0755) == 0) return true;
  struct stat st;
  // EEXIST also comes when the name is an ordinary file, so stat has the last word.
  return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeFileIn(const std::string &dir, const std::string &name, const std::string &text) {
  const std::string target = dir + "/" + name, fresh = dir + "/." + name + ".new";
  ::unlink(fresh.c_str());
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write only advances done; the loop sends the rest.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // close comes first in the expression so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(fresh.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(fresh.c_str());
  return ok;
}

bool readWhole(const std::string &path, std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[65536];
  text.clear();
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
