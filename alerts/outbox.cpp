#include "alerts/outbox.h"

#include <vector>

#include "msglib/addr.h"
#include "msglib/message.h"
#include "msglib/sendmsg.h"
#include "platform/platform.h"

std::string inDirectory(const std::string &directory, const std::string &name) {
  if (directory.empty()) return name;
  char last = directory.back();
  bool ends = last == platform::kDirSeparator || last == '/' || (platform::kHasDrives && last == ':');
  return ends ? directory + name : directory + platform::kDirSeparator + name;
}

bool readWhole(platform::FileSystem &files, const std::string &name, std::string &content) {
  std::unique_ptr<platform::File> file = files.open(name, "rb");
  if (!file) return false;
  content.clear();
  char block[4096];
  for (std::size_t got; (got = file->read(block, sizeof block)) > 0;) content.append(block, got);
  return !file->failed();
}

bool stageWithLibrary(platform::FileSystem &files, const AlertMessage &message, std::string &path, std::string &why) {
  if (!platform::makeDirectory(kAlertStageDir)) {
    why = std::string("can not create directory ") + kAlertStageDir;
    return false;
  }
  // Only this run's message may be there, so that it gets a number of its
  // own and nothing older goes out with it.
  std::vector<std::string> left;
  files.list(inDirectory(kAlertStageDir, "*.msg"), left);
  for (const std::string &name : left) files.remove(inDirectory(kAlertStageDir, name));
  const char *posted = sendMsg(kAlertStageDir, AlertMessage::kFrom, message.to.c_str(), message.node, message.dest,
                               message.subject.c_str(), kAttrPrivate | kAttrLocal, 0, message.text.c_str(), nullptr,
                               nullptr);
  if (!posted) {
    const char *reason = fido___msgidreason();
    why = reason && *reason ? std::string("no MSGID serial: ") + reason
                            : std::string("the message library could not write it in ") + kAlertStageDir;
    return false;
  }
  path = posted;
  // Read as root in a directory others may write, a link planted in the
  // message's place would hand another file's bytes to the netmail.
  if (!files.mayFollow(path)) {
    why = "not following link " + path + ": another user's link in a directory others can write";
    return false;
  }
  return true;
}
