// What the alerts have told, per area: the file "etrail.alt" beside the
// databases, so that each event is told once.
#ifndef ETRAIL_ALERTS_TOLD_STATE_H
#define ETRAIL_ALERTS_TOLD_STATE_H

#include <cstdint>
#include <map>
#include <string>

#include "platform/file_system.h"

// A system as the links store it: net << 16 | node, 16 bits each.
using SystemKey = std::uint32_t;

struct ToldArea {
  std::string tag;
  std::map<SystemKey, bool> feeds;          // every feed known, true once told stopped
  std::map<std::string, std::uint32_t> loops;  // each loop told (its systems from the least), day last seen
  std::uint32_t lastMail = 0;               // the newest day the area is known to have had mail
  bool quiet = false;                       // its "no mail" has been told
};

class ToldState {
 public:
  static constexpr const char *kFileName = "etrail.alt";

  std::map<std::int32_t, ToldArea> areas;  // by area number
  // A message made and not yet known to be delivered: "" none, else what
  // the place it goes to needs to find it again (docs/file-formats.md).
  std::string pending;

  enum class Load { kMissing, kRead, kUnreadable };
  // Reads name; kMissing when there is none (nothing told yet), and
  // kUnreadable when it cannot be read or is not such a file, which is
  // then left as it is.
  Load load(platform::FileSystem &files, const std::string &name);
  // Replaces name by the state, synced to the disk before it takes the
  // name. False when it could not be written; name is then as it was.
  bool save(platform::FileSystem &files, const std::string &name) const;

  // The file's text, and reading it back; false, leaving the state as it
  // was, for a text that is not such a file.
  std::string text() const;
  bool parse(const std::string &text);

  static std::string systemText(SystemKey system);
};

#endif
