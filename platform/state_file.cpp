// updateStateFile: the part alike on every system.
#include "platform/state_file.h"

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// A name given to another file again and again is given up on rather
// than chased for ever.
constexpr int kMaxReopens = 100;

// Reads the whole of f, lets update change it and writes it back.
bool rewrite(std::FILE *f, const std::function<bool(std::string &)> &update) {
  std::string content(kMaxStateFileSize + 1, '\0');
  const std::size_t size = std::fread(&content[0], 1, content.size(), f);
  if (std::ferror(f) || size > kMaxStateFileSize) return false;
  content.resize(size);
  if (!update(content)) return false;
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fflush(f) != 0) return false;
  return content.size() >= size || state::cut(f, content.size());
}

}  // namespace

bool updateStateFile(const std::string &name, const std::function<bool(std::string &content)> &update,
                     bool groupWritable) {
  for (int i = 0; i < kMaxReopens; i++) {
    std::FILE *f = state::open(name.c_str(), groupWritable);
    if (!f) return false;
    FileLock lock;
    if (!lock.lock(f)) {
      std::fclose(f);
      return false;
    }
    // Another file may have taken the name while f waited for the lock.
    if (!state::stillNamed(f, name.c_str())) {
      lock.unlock();
      std::fclose(f);
      continue;
    }
    const bool ok = rewrite(f, update);
    lock.unlock();
    return std::fclose(f) == 0 && ok;
  }
  return false;
}

}  // namespace platform
