// One change that an alert tells.
#ifndef ETRAIL_ALERTS_ALERT_EVENT_H
#define ETRAIL_ALERTS_ALERT_EVENT_H

#include <cstdint>
#include <string>

struct AlertEvent {
  enum class Kind { kFeedStopped, kFeedBack, kNewFeed, kLoop, kNoMail };

  Kind kind;
  std::string area;           // its tag as configured
  std::string system;         // "net/node" of the feed; empty for a loop or no mail
  std::uint32_t day = 0;      // last seen (stopped, no mail) or seen again (back); day number
  std::string path;           // the systems of a loop, "net/node net/node ..."

  // The event as one short line without line end, as the message and the
  // log give it: "FIDO.SYSOP: feed from 100/7 stopped, last seen
  // 2026-12-28" and so on (docs/file-formats.md).
  std::string line() const;
};

#endif
