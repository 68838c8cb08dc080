/*
 * Turns one event into its text, with the kind choosing the wording and deciding whether the
 * system, the path or the day is used.
 */
#include "alerts/alert_event.h"

#include "lib/date.h"

std::string AlertEvent::line() const {
  const std::string head = area + ": ";
  switch (kind) {
    case Kind::kFeedStopped:
      return head + "feed from " + system + " stopped, last seen " + isoDate(day);
    case Kind::kFeedBack:
      return head + "feed from " + system + " back, seen " + isoDate(day);
    case Kind::kNewFeed:
      return head + "new feed from " + system;
    case Kind::kLoop:
      return head + "loop " + path;
    case Kind::kNoMail:
      return head + "no mail since " + isoDate(day);
  }
  // Reached only by a value outside the enumerators, since each of those returns above.
  return head;
}
