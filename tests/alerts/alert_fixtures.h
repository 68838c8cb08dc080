// What the alert tests share: a pinned moment, the message of a known
// set of events and its bytes as a stored message, laid out field by field.
#ifndef ETRAIL_TESTS_ALERTS_ALERT_FIXTURES_H
#define ETRAIL_TESTS_ALERTS_ALERT_FIXTURES_H

#include <cstdio>
#include <ctime>
#include <string>

namespace etest {

// 3 Jan 27 12:00:00 UTC, and the MSGID serial a fresh serial state gives
// then: the band's five top bits and the seconds modulo 2^27.
constexpr std::time_t kAlertNow = 1798977600;
constexpr unsigned long kFirstSerial = 0xfb3a3840UL;

// A stored message from "etrail" at 2:100/1 to to at 2:100/1, private and
// local, dated date ("03 Jan 27  12:00:00", kAlertNow, unless given),
// with subject and text (lines ended by CR), its INTL and MSGID kludges
// and the closing NUL.
inline std::string storedAlert(const std::string &to, const std::string &subject, const std::string &text,
                               unsigned long serial, const std::string &date = "03 Jan 27  12:00:00") {
  std::string header(190, '\0');
  auto put = [&header](std::size_t at, const std::string &s) { header.replace(at, s.size(), s); };
  auto put16 = [&header](std::size_t at, unsigned v) {
    header[at] = static_cast<char>(v & 0xFF);
    header[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, "etrail");
  put(36, to);
  put(72, subject);
  put(144, date);
  put16(166, 1);    // destination node
  put16(168, 1);    // origin node
  put16(172, 100);  // origin net
  put16(174, 100);  // destination net
  put16(186, 0x0101);  // private, local
  char msgid[64];
  std::snprintf(msgid, sizeof msgid, "\001MSGID: 2:100/1 %08lx\r", serial);
  return header + "\001INTL 2:100/1 2:100/1\r" + msgid + text + std::string(1, '\0');
}

}  // namespace etest

#endif
