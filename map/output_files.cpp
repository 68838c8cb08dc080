/*
 * Makes the map's directory, streams each file's text through a TextOut into a replacing write,
 * and clears out area files whose names are not to be kept. Failures come back as text ready to be
 * shown.
 */
#include "map/output_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

bool makeMapDirectory(platform::FileSystem &files, const std::string &dir, std::string &message) {
  if (!files.mayFollow(dir)) {
    message = platform::notFollowingMessage(dir);
    return false;
  }
  if (files.makeReadableDirectory(dir)) return true;
  message = "Can not make directory " + dir + ": " + std::strerror(errno) + "\n";
  return false;
}

bool writeFileIn(platform::FileSystem &files, const std::string &dir, const std::string &name,
                 const std::function<void(TextOut &)> &make, std::string &why) {
  int writeError = 0;
  bool ok = platform::writeReplacing(files, platform::ownFreshName(name), dir + "/" + name, "wb", false,
                                     [&](platform::File &file) {
                                       TextOut out([&](const std::string &block) {
                                         if (file.write(block.data(), block.size())) return true;
                                         // Kept at the failed write itself, since calls made after
                                         // it, before the reason is put into words, may set errno
                                         // anew.
                                         writeError = errno;
                                         return false;
                                       });
                                       make(out);
                                       return out.finish();
                                     });
  // A failed block's own reason goes first, then errno as another failing step left it; EIO stands
  // in when both are 0, so a failure never reads as success.
  if (!ok) why = std::strerror(writeError ? writeError : errno ? errno : EIO);
  return ok;
}

void removeOtherAreaFiles(platform::FileSystem &files, const std::string &dir, const std::set<std::string> &keep) {
  std::vector<std::string> names;
  if (!files.list(dir + "/area-*", names)) return;
  for (const std::string &name : names)
    if (!keep.count(name)) files.remove(dir + "/" + name);
}
