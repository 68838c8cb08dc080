#include "tests/msglib/fixtures.h"

#include "tests/support/test_support.h"

namespace fixture {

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

std::string pstring(const std::string &s, std::size_t room) {
  return std::string(1, static_cast<char>(s.size())) + field(s, room);
}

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

std::string msginfo(unsigned lowest, unsigned highest, unsigned count, const std::vector<unsigned> &boardCounts) {
  std::string out = word(lowest) + word(highest) + word(count);
  for (std::size_t board = 0; board < 200; board++) out += word(board < boardCounts.size() ? boardCounts[board] : 0);
  return out;
}

std::string textBlock(const std::string &text) {
  return std::string(1, static_cast<char>(text.size())) + field(text, 255);
}

}  // namespace fixture
