// The configuration of the alerts: what is told and where the netmail goes.
#ifndef ETRAIL_ALERTS_ALERT_SETTINGS_H
#define ETRAIL_ALERTS_ALERT_SETTINGS_H

#include <cstddef>
#include <string>

struct AlertSettings {
  enum class Place { kNone, kNetmail, kHudson };

  Place place = Place::kNone;  // AlertNetmail or AlertHudson; kNone: no alerts at all
  std::string directory;       // the *.MSG directory, or the Hudson base's
  int board = 0;               // of the Hudson base, 1 to 200
  int days = 3;                // AlertDays: a feed or an area this long without mail is told
  std::string to = "Sysop";    // AlertTo: the addressee's name
  // AlertTo's address, when it gives one (the sysop's point); else the
  // alerts go to the node itself.
  bool toAddressGiven = false;
  unsigned toZone = 0, toNet = 0, toNode = 0, toPoint = 0;
  int zone = 0;                // of the node's Address; 0: none given

  bool on() const { return place != Place::kNone; }
};

// The most days AlertDays takes.
constexpr int kAlertDaysMax = 3650;
// Takes value, "NAME" or "NAME ZONE:NET/NODE[.POINT]" (or the address
// alone, the name staying), into settings.
void readAlertTo(const std::string &value, AlertSettings &settings);

// The longest AlertTo that the message header holds whole.
constexpr std::size_t kAlertToMax = 35;
// The zone of a node whose configuration names none, as the message
// library takes a missing zone.
constexpr int kAlertDefaultZone = 2;

#endif
