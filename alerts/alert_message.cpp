/*
 * Builds the netmail in one pass over the events, so its lines keep their order.
 */
#include "alerts/alert_message.h"

#include <set>

AlertMessage alertMessage(const std::vector<AlertEvent> &events, const std::string &to, const Addr &node,
                          const Addr &dest) {
  AlertMessage message;
  message.to = to;
  message.node = node;
  message.dest = dest;
  std::set<std::string> areas;
  for (const AlertEvent &event : events) {
    areas.insert(event.area);
    message.text += event.line() + "\r";
  }
  // Two stopped feeds in one area and a loop in another give "etrail: 3 changes in 2 areas", as
  // the set holds each tag once.
  message.subject = "etrail: " + std::to_string(events.size()) + " changes in " + std::to_string(areas.size()) +
                    " areas";
  return message;
}
