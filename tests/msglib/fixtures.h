// Byte fixtures of stored-message files and Hudson base files, assembled
// field by field from their layouts.
#ifndef ETRAIL_TESTS_MSGLIB_FIXTURES_H
#define ETRAIL_TESTS_MSGLIB_FIXTURES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixture {

// Little-endian 16-bit word.
std::string word(unsigned v);
// s padded with NUL bytes (or cut) to exactly width bytes.
std::string field(const std::string &s, std::size_t width);
// Length byte, then s, padded with NUL bytes to 1 + room bytes.
std::string pstring(const std::string &s, std::size_t room);

// Fields of the 190-byte stored-message header.
struct MsgHeader {
  std::string from, to, subject, date = "05 Mar 97  14:22:10";
  unsigned timesRead = 0, destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0;
  unsigned replyTo = 0, attr = 0, nextReply = 0;
};
std::string header(const MsgHeader &h);

// Writes a message file of header and text into name.
void writeMessage(const std::string &name, const MsgHeader &h, const std::string &text);

// Fields of a 187-byte Hudson header record.
struct HudsonHeader {
  unsigned number = 0, startBlock = 0, blocks = 0, destNet = 0, destNode = 0, origNet = 0, origNode = 0;
  unsigned destZone = 0, origZone = 0, cost = 0, msgAttr = 0, netAttr = 0, board = 0;
  std::string time, date, to, from, subject;
};
std::string hudsonHeader(const HudsonHeader &h);

// A 406-byte msginfo.bbs record.
std::string msginfo(unsigned lowest, unsigned highest, unsigned count, const std::vector<unsigned> &boardCounts);

// One 256-byte msgtxt.bbs block: count byte, text, NUL filler.
std::string textBlock(const std::string &text);

}  // namespace fixture

#endif
