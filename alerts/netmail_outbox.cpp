#include "alerts/netmail_outbox.h"

#include "msglib/addr.h"

namespace {

// Tries this many numbers above the highest before giving up, when other
// writers keep taking them.
constexpr int kNumbersTried = 1000;

}  // namespace

bool NetmailOutbox::stage(const AlertMessage &message, std::string &pending, std::string &why) {
  std::string libraryFile, content;
  if (!stageWithLibrary(files_, message, libraryFile, why)) return false;
  bool read = readWhole(files_, libraryFile, content);
  files_.remove(libraryFile);
  if (!read) {
    why = "can not read " + libraryFile;
    return false;
  }
  const std::string staged = inDirectory(directory_, kStagedName);
  // What is there was never pending: a run stopped before it said so.
  files_.remove(staged);
  std::unique_ptr<platform::File> file = files_.create(staged, "wb");
  if (!file) {
    why = "can not create " + staged;
    return false;
  }
  bool ok = file->write(content.data(), content.size());
  ok = file->sync() && ok;
  ok = file->close() && ok;
  file.reset();
  if (!ok) {
    files_.remove(staged);
    why = "can not write " + staged;
    return false;
  }
  pending = staged;
  return true;
}

bool NetmailOutbox::deliver(const std::string &pending, std::string &why) {
  if (!files_.open(pending, "rb")) return true;
  // The directory configured now: a message staged for another place
  // still goes where the sysop reads.
  const std::string directory = inDirectory(directory_, "");
  std::int32_t highest = fido___maxmsgin(directory.empty() ? "." : directory.c_str());
  if (highest < 0) {
    why = "can not read directory " + (directory.empty() ? std::string(".") : directory);
    return false;
  }
  for (int tried = 0; tried < kNumbersTried; tried++) {
    const std::string target = directory + std::to_string(static_cast<std::uint32_t>(highest) + 1u + tried) + ".msg";
    if (files_.renameNew(pending, target)) {
      files_.syncDirectory(directory);
      return true;
    }
    if (!files_.open(target, "rb")) break;
  }
  why = "can not rename " + pending + " to a free message number";
  return false;
}

void NetmailOutbox::discard(const std::string &pending) { files_.remove(pending); }
