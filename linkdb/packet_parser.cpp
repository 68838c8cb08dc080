#include "linkdb/packet_parser.h"

#include <cstring>

#include "lib/bytes.h"
#include "linkdb/bundle_names.h"
#include "linkdb/harvest.h"
#include "linkdb/loops.h"
#include "linkdb/memory_block.h"
#include "linkdb/packet_marks.h"

namespace {

// The longest tag kept: a longer one is cut.
constexpr std::size_t kLongestTag = 1999;

constexpr std::size_t kMessageHeaderSize = 14;
constexpr std::size_t kMessageTypeSize = 2;
constexpr int kMessageStrings = 5;
constexpr unsigned kMessageType = 2;
constexpr unsigned kClosingWord = 0;

const char kAreaPrefix[] = "AREA:";
constexpr std::size_t kAreaPrefixLength = sizeof kAreaPrefix - 1;
// Of a text too long to be held in a block: its start, enough for "AREA:"
// and the longest tag kept, and its PATH lines condensed.
constexpr std::size_t kTextHeadSize = kAreaPrefixLength + kLongestTag + 1;

// The length of the tag behind "AREA:", up to the first CR, cut to the
// longest tag kept; the text has textLength characters.
std::size_t tagLength(const char *text, std::size_t textLength) {
  const char *from = text + kAreaPrefixLength;
  std::size_t rest = textLength - kAreaPrefixLength;
  const void *cr = std::memchr(from, '\r', rest);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - from) : rest;
  return length > kLongestTag ? kLongestTag : length;
}

}  // namespace

PacketParser::PacketParser(const ScanInput &in, const AreaTable &areas, const MergeMethod &merge,
                           const std::string &directory)
    : in_(in),
      areas_(areas),
      merge_(merge),
      directory_(directory),
      own_(in.settings.inbound ? &in.settings.defaultRoot : nullptr),
      file_(in.files),
      head_(new char[kTextHeadSize]),
      areaSlots_(static_cast<std::size_t>(in.areas.count)) {}

void PacketParser::parse(const std::string &name, ScannedFile &out) {
  out.clear();
  messageAreas_.clear();
  fileSerial_++;
  if (in_.settings.bundles && isBundleName(name))
    readBundle(name, out);
  else
    readPacket(name, out);
  groupByArea(out);
}

void PacketParser::readPacket(const std::string &name, ScannedFile &out) {
  out.packets.emplace_back();
  PacketFile::Packet kind = file_.open(directory_ + name);
  out.packets.back().kind = kind;
  if (kind != PacketFile::Packet::kSound) return;
  Walk walk = readMessages(file_, name, out);
  ScannedFile::Packet &packet = out.packets.back();
  packet.whole = walk == Walk::kWhole;
  packet.ending = file_.close(packet.identity);
}

// A bundle is read member after member, each whole in memory.
void PacketParser::readBundle(const std::string &name, ScannedFile &out) {
  Bundle bundle(in_.files, directory_ + name);
  Bundle::Member member;
  for (;;) {
    Bundle::Step step = bundle.next(member, PacketFile::kHeadroom);
    if (step == Bundle::Step::kMember) {
      readMember(name, member, out);
      continue;
    }
    out.packets.emplace_back();
    out.packets.back().note = true;
    out.packets.back().reason = member.reason;
    if (step != Bundle::Step::kSkipped) return;
  }
}

void PacketParser::readMember(const std::string &bundle, const Bundle::Member &member, ScannedFile &out) {
  unsigned char *bytes = member.bytes + PacketFile::kHeadroom;
  bool sound = packetBytesSound(bytes, member.size);
  out.packets.emplace_back();
  out.packets.back().member = member.name;
  out.packets.back().kind = sound ? PacketFile::Packet::kSound : PacketFile::Packet::kIncorrect;
  if (!sound) return;
  MemoryBlock blocks(bytes + kPacketHeaderSize, member.size - kPacketHeaderSize,
                     PacketFile::kHeadroom + kPacketHeaderSize);
  Walk walk = readMessages(blocks, memberName(bundle, member.name), out);
  out.packets.back().whole = walk == Walk::kWhole;
}

// Walks the messages from the current position to the closing zero
// word. A message that is not echomail is passed over: tossers pack
// netmail and echomail into one packet. A message counts once it is read
// whole. kCut when the bytes end first (within a message header or
// string), when a word other than 2 or 0 stands where a message would
// begin, or when anything but zero bytes follows the closing word: the
// packet holds what was not read.
PacketParser::Walk PacketParser::readMessages(BlockSource &blocks, const std::string &name, ScannedFile &out) {
  PacketReader in(blocks);
  bool logging = in_.voice.logAt(7);
  unsigned char header[kMessageHeaderSize];
  for (;;) {
    if (!in.read(header, kMessageTypeSize)) return Walk::kCut;
    unsigned type = get16(header);
    if (type == kClosingWord) return in.onlyZerosLeft() ? Walk::kWhole : Walk::kCut;
    if (type != kMessageType || !in.read(header + kMessageTypeSize, sizeof header - kMessageTypeSize))
      return Walk::kCut;
    for (int i = 1; i < kMessageStrings; i++)
      if (!in.skipString()) return Walk::kCut;
    std::size_t length = 0;
    char *text = in.string(head_.get(), kTextHeadSize, length, &pathLines_);
    if (!text) return Walk::kCut;
    out.packets.back().messagesRead++;
    if (length < kAreaPrefixLength || std::memcmp(text, kAreaPrefix, kAreaPrefixLength) != 0) continue;
    const char *tag = text + kAreaPrefixLength;
    std::size_t tagSize = tagLength(text, length);
    if (logging) out.packets.back().log.append("Deb7: Message in area: ").append(tag, tagSize).append("\n");
    std::uint32_t place = 0;
    if (Area *area = areas_.find(tag, tagSize, &place)) {
      // A text too long to be held is known by its PATH lines.
      if (text == head_.get()) {
        text = pathLines_.text();
        length = pathLines_.length();
      }
      takeMessage(*area, place, text, length, name, out);
    }
  }
}

// A PATH text too long to be merged whole is not merged at all, and the
// log says so. The PATH text is gathered over the text's start, and the
// links are read from it there.
void PacketParser::takeMessage(Area &area, std::uint32_t place, char *text, std::size_t length,
                               const std::string &name, ScannedFile &out) {
  const kDate &today = in_.today;
  std::size_t pathLength = merge_.gather(today, area, text, length, today, text);
  if (pathLength == kPathTooLong) {
    if (in_.voice.log())
      out.packets.back().log.append("PATH too long in ").append(directory_).append(name).append(", message skipped\n");
    return;
  }
  if (pathLength == 0) return;
  std::size_t first = out.links.size();
  merge_.links(area, text, own_, out.links);
  if (out.links.size() == first) return;
  std::uint32_t count = static_cast<std::uint32_t>(out.links.size() - first);
  AreaSlot &slot = areaSlots_[place];
  if (slot.file != fileSerial_) {
    slot = AreaSlot{fileSerial_, static_cast<std::uint32_t>(out.areas.size())};
    out.areas.push_back(ScannedFile::AreaMessages{&area, place, 0, 0, 0});
  }
  ScannedFile::AreaMessages &messages = out.areas[slot.messages];
  messages.count++;
  messages.links += count;
  // Filled where it lies: a message made beside and copied would be read
  // back before its stores had settled.
  out.messages.emplace_back();
  ScannedFile::Message &message = out.messages.back();
  message.first = static_cast<std::uint32_t>(first);
  message.count = count;
  message.mayLoop = LoopRecorder::mayShowLoop(out.links.data() + first, count);
  messageAreas_.push_back(slot.messages);
}

// Each area's messages put together, in the order read, so that its merge
// reads them in a row.
void PacketParser::groupByArea(ScannedFile &out) {
  if (out.areas.size() < 2) return;
  std::uint32_t first = 0;
  for (ScannedFile::AreaMessages &messages : out.areas) {
    messages.first = first;
    first += messages.count;
  }
  grouped_.resize(out.messages.size());
  std::vector<std::uint32_t> &next = areaNext_;
  next.clear();
  for (const ScannedFile::AreaMessages &messages : out.areas) next.push_back(messages.first);
  for (std::size_t m = 0; m < out.messages.size(); m++) grouped_[next[messageAreas_[m]]++] = out.messages[m];
  out.messages.swap(grouped_);
}
