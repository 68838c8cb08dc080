// Alerts into a *.MSG netmail directory, as tossers read netmail.
#ifndef ETRAIL_ALERTS_NETMAIL_OUTBOX_H
#define ETRAIL_ALERTS_NETMAIL_OUTBOX_H

#include <string>

#include "alerts/outbox.h"

// The message is staged in the directory as kStagedName, a name no tosser
// reads, synced, and delivered by renaming it to the next free number
// there, as the message library numbers (one above the highest *.msg),
// never over an existing message. pending is the staged file's path: it
// is delivered once it is no longer there. A pending message staged
// elsewhere (for another place, before the configuration changed) is
// renamed into this directory all the same.
class NetmailOutbox : public Outbox {
 public:
  static constexpr const char *kStagedName = "etralert.tmp";

  NetmailOutbox(platform::FileSystem &files, std::string directory) : files_(files), directory_(std::move(directory)) {}

  bool stage(const AlertMessage &message, std::string &pending, std::string &why) override;
  bool deliver(const std::string &pending, std::string &why) override;
  void discard(const std::string &pending) override;

 private:
  platform::FileSystem &files_;
  std::string directory_;
};

#endif
