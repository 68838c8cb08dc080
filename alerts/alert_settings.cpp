/*
 * Splits the AlertTo value into a name and an address by testing whether its last word parses as a
 * whole address.
 */
#include "alerts/alert_settings.h"

#include <cstdlib>

namespace {

// "zone:net/node" or "zone:net/node.point", decimal numbers of 16 bits.
bool readAddress(const std::string &text, unsigned parts[4]) {
  const char separators[] = {':', '/', '.'};
  std::size_t at = 0;
  for (int i = 0; i < 4; i++) {
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') end++;
    // At most five digits keep strtoul clear of overflow; the test against 0xFFFF then rejects
    // 65536 to 99999.
    if (end == at || end - at > 5) return false;
    unsigned long n = std::strtoul(text.substr(at, end - at).c_str(), nullptr, 10);
    if (n > 0xFFFF) return false;
    parts[i] = static_cast<unsigned>(n);
    // The text may end after the node or the point, so "1:100/7" passes and "1:100" does not.
    if (end == text.size()) return i >= 2;
    if (i == 3 || text[end] != separators[i]) return false;
    at = end + 1;
  }
  return false;
}

}  // namespace

void readAlertTo(const std::string &value, AlertSettings &settings) {
  std::size_t blank = value.rfind(' ');
  std::string last = blank == std::string::npos ? value : value.substr(blank + 1);
  unsigned parts[4] = {0, 0, 0, 0};
  // A last word that is no address belongs to the name: "Node Sysop" stays whole, while "Sysop
  // 1:100/7.3" gives "Sysop" and 1, 100, 7, 3.
  if (!readAddress(last, parts)) {
    settings.to = value;
    settings.toAddressGiven = false;
    return;
  }
  settings.toAddressGiven = true;
  settings.toZone = parts[0];
  settings.toNet = parts[1];
  settings.toNode = parts[2];
  settings.toPoint = parts[3];
  std::string name = blank == std::string::npos ? std::string() : value.substr(0, blank);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty()) settings.to = name;
}
