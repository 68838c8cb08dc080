// Where an alert goes: a *.MSG directory or a Hudson base. A message is
// first staged where no reader takes it, then delivered in one step.
#ifndef ETRAIL_ALERTS_OUTBOX_H
#define ETRAIL_ALERTS_OUTBOX_H

#include <string>

#include "alerts/alert_message.h"
#include "platform/file_system.h"

class Outbox {
 public:
  virtual ~Outbox() = default;

  // Makes the whole message where it does not count yet, replacing what
  // an earlier stage left that was never pending. pending receives what
  // deliver needs to find it (one line of text). False, with the reason
  // in why and nothing left behind, when it cannot be made.
  virtual bool stage(const AlertMessage &message, std::string &pending, std::string &why) = 0;
  // Makes the staged message count; true too when it already does, so
  // that a run killed at any point and the next one deliver it once.
  // False with why when it cannot be delivered now: it stays staged.
  virtual bool deliver(const std::string &pending, std::string &why) = 0;
  // Drops a staged message that is not to be delivered.
  virtual void discard(const std::string &pending) = 0;
};

// The directory, beside the databases, where the message library writes
// a message before it goes out.
constexpr const char *kAlertStageDir = "alerts.tmp";

// Writes message with the message library (sendMsg) as the only *.msg of
// kAlertStageDir, which is created when missing; path receives its name.
// False with why when the library posted nothing.
bool stageWithLibrary(platform::FileSystem &files, const AlertMessage &message, std::string &path, std::string &why);

// The whole content of name; false when it cannot be read to its end.
bool readWhole(platform::FileSystem &files, const std::string &name, std::string &content);

// name in directory, with a separator between them unless it ends in one.
std::string inDirectory(const std::string &directory, const std::string &name);

#endif
