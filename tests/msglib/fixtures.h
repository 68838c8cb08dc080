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

// The message number of a deleted message in msgidx.bbs.
constexpr unsigned kDeletedNumber = 0xFFFF;

// The four growing files of a Hudson base, assembled message by message;
// msginfo.bbs is given apart, so that a test can make it disagree.
struct HudsonBase {
  std::string idx, toidx, hdr, txt;
  // Appends a message: its index record (kDeletedNumber when deleted), its
  // addressee, a header record whose text is the next blocks of txt, 255
  // bytes a block and the last one shorter.
  void add(unsigned number, unsigned board, const std::string &to, const std::string &text, bool deleted = false);
  // Writes msginfo.bbs with info and the four files into dir.
  void write(const std::string &dir, const std::string &info) const;
};

// A message of a Hudson base as its records and blocks hold it.
struct StoredMessage {
  unsigned number = 0, board = 0;
  std::string to, subject, text;
};

// What is wrong with the Hudson base in dir, one line per fault; empty
// when the base is sound: every file holds whole records or blocks,
// msginfo.bbs counts what the index holds (in total, per board, highest
// number), the index, addressee index and header records describe the
// same messages, every message's number is its own, and every header's
// text lies inside msgtxt.bbs without sharing a block with another's.
// messages receives the messages that are not deleted.
std::vector<std::string> hudsonFaults(const std::string &dir, std::vector<StoredMessage> &messages);

}  // namespace fixture

#endif
