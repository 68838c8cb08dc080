// The netmail that tells a run's events.
#ifndef ETRAIL_ALERTS_ALERT_MESSAGE_H
#define ETRAIL_ALERTS_ALERT_MESSAGE_H

#include <string>
#include <vector>

#include "alerts/alert_event.h"
#include "msglib/addr.h"

struct AlertMessage {
  static constexpr const char *kFrom = "etrail";

  std::string to;       // AlertTo
  Addr node;            // the sender: the node itself
  Addr dest;            // the addressee's system: the node, or the sysop's point
  std::string subject;  // "etrail: N changes in M areas"
  std::string text;     // one line per event, each ended by CR
};

// The message of events (not empty) from node to dest.
AlertMessage alertMessage(const std::vector<AlertEvent> &events, const std::string &to, const Addr &node,
                          const Addr &dest);

#endif
