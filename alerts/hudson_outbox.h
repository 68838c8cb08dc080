// Alerts into a board of a Hudson message base, through the message
// library's Hudson writer and under its lock.
#ifndef ETRAIL_ALERTS_HUDSON_OUTBOX_H
#define ETRAIL_ALERTS_HUDSON_OUTBOX_H

#include <string>

#include "alerts/outbox.h"

// The message is staged as a *.msg file in kAlertStageDir; pending is its
// path. Delivering adds it to the base (msg2base, which leaves the base as
// it was when it fails) and removes it. A staged message whose MSGID is
// already among the base's last kMessagesLooked messages was added by a
// run that stopped before removing it, and is not added again.
class HudsonOutbox : public Outbox {
 public:
  static constexpr int kMessagesLooked = 64;

  HudsonOutbox(platform::FileSystem &files, std::string directory, int board)
      : files_(files), directory_(std::move(directory)), board_(board) {}

  bool stage(const AlertMessage &message, std::string &pending, std::string &why) override;
  bool deliver(const std::string &pending, std::string &why) override;
  void discard(const std::string &pending) override;

  // Whether one of the last messages of the base holds the MSGID line
  // msgid ("\x01MSGID: ...\r").
  bool holds(const std::string &msgid);

 private:
  platform::FileSystem &files_;
  std::string directory_;
  int board_;
};

#endif
