/*
 * Builds stored-message files and Hudson bases as byte strings, and checks a Hudson base that
 * other code has written. The small builders word, field and pstring are joined into whole
 * records, and HudsonBase::add appends one record to each index and header string plus the text
 * blocks, so the four strings stay in step. HudsonBase::write puts them on disk beside a
 * separately given msginfo.bbs. hudsonFaults goes the other way: it reads the five files back,
 * checks their sizes first and then compares the records with each other.
 */
#include "tests/msglib/fixtures.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tests/support/test_support.h"

namespace fixture {

// Bits above the sixteenth are dropped. 300 is 0x012C and comes out as the bytes 2C 01.
std::string word(unsigned v) {
  std::string out;
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
  return out;
}

std::string field(const std::string &s, std::size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, '\0');
  return out;
}

// The length byte counts all of s while field cuts at room, so s must not be longer than room.
std::string pstring(const std::string &s, std::size_t room) {
  return std::string(1, static_cast<char>(s.size())) + field(s, room);
}

// The strings take 36 + 36 + 72 + 20 = 164 bytes, the six words 12, the zero bytes 8 and the last
// three words 6, which makes 190.
std::string header(const MsgHeader &h) {
  std::string out = field(h.from, 36) + field(h.to, 36) + field(h.subject, 72) + field(h.date, 20);
  out += word(h.timesRead) + word(h.destNode) + word(h.origNode) + word(h.cost) + word(h.origNet) + word(h.destNet);
  out += std::string(8, '\0');
  out += word(h.replyTo) + word(h.attr) + word(h.nextReply);
  return out;
}

void writeMessage(const std::string &name, const MsgHeader &h, const std::string &text) {
  etest::writeFile(name, header(h) + text);
}

// The order of the parts fixes the offsets that hudsonFaults and the tests read: number at 0,
// start block at 8, block count at 10, zones at 20, board at 26, time at 27, date at 33, addressee
// at 42, sender at 78 and subject at 114.
std::string hudsonHeader(const HudsonHeader &h) {
  std::string out = word(h.number) + word(0) + word(0) + word(0) + word(h.startBlock) + word(h.blocks);
  out += word(h.destNet) + word(h.destNode) + word(h.origNet) + word(h.origNode);
  out += static_cast<char>(h.destZone);
  out += static_cast<char>(h.origZone);
  out += word(h.cost);
  out += static_cast<char>(h.msgAttr);
  out += static_cast<char>(h.netAttr);
  out += static_cast<char>(h.board);
  out += pstring(h.time, 5) + pstring(h.date, 8) + pstring(h.to, 35) + pstring(h.from, 35) + pstring(h.subject, 72);
  return out;
}

// boardCounts[0] belongs to board 1, and boards beyond the end of the list get 0. Three words and
// 200 board words make 406 bytes.
std::string msginfo(unsigned lowest, unsigned highest, unsigned count, const std::vector<unsigned> &boardCounts) {
  std::string out = word(lowest) + word(highest) + word(count);
  for (std::size_t board = 0; board < 200; board++) out += word(board < boardCounts.size() ? boardCounts[board] : 0);
  return out;
}

std::string textBlock(const std::string &text) {
  return std::string(1, static_cast<char>(text.size())) + field(text, 255);
}

void HudsonBase::add(unsigned number, unsigned board, const std::string &to, const std::string &text, bool deleted) {
  HudsonHeader h;
  h.number = number;
  // Taken before any text is appended, so it is the index of the first block this message adds.
  h.startBlock = static_cast<unsigned>(txt.size() / 256);
  // The loop ends with a block of fewer than 255 bytes. A text of 300 bytes gives blocks of 255
  // and 45; one of exactly 255 gives a full block and then an empty one; an empty text gives one
  // empty block.
  for (std::size_t at = 0;; at += 255) {
    txt += textBlock(text.substr(std::min(at, text.size()), 255));
    h.blocks++;
    if (text.size() - std::min(at, text.size()) < 255) break;
  }
  h.board = board;
  h.msgAttr = deleted ? 0x01 : 0;
  h.time = "14:22";
  h.date = "03-05-97";
  h.to = to;
  h.from = "Earlier Sender";
  h.subject = "Earlier subject";
  // Deletion shows in the index number, while the header record keeps the real number. All three
  // record strings grow either way, because their records are matched by position.
  idx += word(deleted ? kDeletedNumber : number) + static_cast<char>(board);
  toidx += pstring(to, 35);
  hdr += hudsonHeader(h);
}

void HudsonBase::write(const std::string &dir, const std::string &info) const {
  etest::writeFile(dir + "/msginfo.bbs", info);
  etest::writeFile(dir + "/msgidx.bbs", idx);
  etest::writeFile(dir + "/msgtoidx.bbs", toidx);
  etest::writeFile(dir + "/msghdr.bbs", hdr);
  etest::writeFile(dir + "/msgtxt.bbs", txt);
}

namespace {

unsigned wordAt(const std::string &s, std::size_t at) {
  // The casts keep bytes of 0x80 and above from being sign-extended.
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
}

std::string pstringAt(const std::string &s, std::size_t at, std::size_t room) {
  std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(s[at]), room);
  return s.substr(at + 1, n);
}

}  // namespace

std::vector<std::string> hudsonFaults(const std::string &dir, std::vector<StoredMessage> &messages) {
  std::vector<std::string> faults;
  messages.clear();
  const std::string info = etest::readFile(dir + "/msginfo.bbs"), idx = etest::readFile(dir + "/msgidx.bbs"),
                    toidx = etest::readFile(dir + "/msgtoidx.bbs"), hdr = etest::readFile(dir + "/msghdr.bbs"),
                    txt = etest::readFile(dir + "/msgtxt.bbs");
  if (info.size() != 406) faults.push_back("msginfo.bbs holds " + std::to_string(info.size()) + " bytes");
  if (idx.size() % 3) faults.push_back("msgidx.bbs ends in a partial record");
  if (toidx.size() % 36) faults.push_back("msgtoidx.bbs ends in a partial record");
  if (hdr.size() % 187) faults.push_back("msghdr.bbs ends in a partial record");
  if (txt.size() % 256) faults.push_back("msgtxt.bbs ends in a partial block");
  std::size_t records = idx.size() / 3;
  if (toidx.size() / 36 != records || hdr.size() / 187 != records)
    faults.push_back("msgidx.bbs, msgtoidx.bbs and msghdr.bbs hold different numbers of records");
  // The loop below computes offsets from the record count, so it may run just when every file
  // holds whole records and the counts agree.
  if (!faults.empty()) return faults;

  std::vector<unsigned> perBoard(201, 0);
  std::set<unsigned> numbers;
  std::vector<std::pair<unsigned, unsigned>> ranges;
  unsigned highest = 0;
  for (std::size_t i = 0; i < records; i++) {
    const std::string record = hdr.substr(187 * i, 187);
    std::string where = "record " + std::to_string(i) + ": ";
    unsigned number = wordAt(record, 0), start = wordAt(record, 8), blocks = wordAt(record, 10);
    unsigned indexed = wordAt(idx, 3 * i), board = static_cast<unsigned char>(idx[3 * i + 2]);
    // This check and the two around the text range come before the deleted test, so a deleted
    // message also occupies its number and its blocks.
    if (!numbers.insert(number).second) faults.push_back(where + "number " + std::to_string(number) + " is taken");
    if (start + blocks > txt.size() / 256) faults.push_back(where + "text past the end of msgtxt.bbs");
    ranges.push_back({start, start + blocks});
    if (indexed == kDeletedNumber) continue;
    if (indexed != number) faults.push_back(where + "index and header number differ");
    if (board != static_cast<unsigned char>(record[26]) || board < 1 || board > 200)
      faults.push_back(where + "index and header board differ or are out of range");
    else
      perBoard[board]++;
    if (toidx.substr(36 * i, 36) != record.substr(42, 36)) faults.push_back(where + "addressee index differs");
    highest = std::max(highest, number);
    StoredMessage m;
    m.number = number;
    m.board = board;
    m.to = pstringAt(record, 42, 35);
    m.subject = pstringAt(record, 114, 72);
    for (unsigned b = start; b < start + blocks && b < txt.size() / 256; b++)
      m.text += pstringAt(txt, 256 * static_cast<std::size_t>(b), 255);
    messages.push_back(m);
  }
  // After sorting by start block, any overlap shows between neighbours: blocks 0 to 1 and 1 to 2
  // give the ranges {0,2} and {1,3}, and 1 is below 2.
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); i++)
    if (ranges[i].first < ranges[i - 1].second) faults.push_back("two headers share text blocks");
  if (wordAt(info, 4) != messages.size()) faults.push_back("msginfo.bbs counts another number of messages");
  // A recorded highest number above the last message is accepted; only a lower one is a fault.
  if (wordAt(info, 2) < highest) faults.push_back("msginfo.bbs's highest number is below a message's");
  for (unsigned board = 1; board <= 200; board++)
    if (wordAt(info, 6 + 2 * (board - 1)) != perBoard[board])
      faults.push_back("msginfo.bbs counts another number of messages on board " + std::to_string(board));
  return faults;
}

}  // namespace fixture
