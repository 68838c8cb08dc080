#include "linkdb/scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "linkdb/harvest.h"
#include "linkdb/packet_reader.h"
#include "linkdb/packet_stream.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

// Strings are cut to this size with their NUL; those longer than a read
// block are gathered in a buffer of this size.
constexpr std::size_t kTextBufferSize = 240000;
constexpr std::size_t kTagBufferSize = 2000;

constexpr std::size_t kMessageHeaderSize = 14;
constexpr int kMessageStrings = 5;
constexpr unsigned kMessageType = 2;

const char kAreaPrefix[] = "AREA:";
constexpr std::size_t kAreaPrefixLength = sizeof kAreaPrefix - 1;

// The packet directory with a separator behind it, unless it already ends
// in one (or, where there are drives, in a colon). Empty stands for the
// root directory.
std::string directoryPrefix(const std::string &dir) {
  bool ends = !dir.empty() && (dir.back() == platform::kDirSeparator || (platform::kHasDrives && dir.back() == ':'));
  return ends ? dir : dir + platform::kDirSeparator;
}

// Equal tags of length characters, ASCII letter case aside; most tags come
// in the case they are configured in, so the bytes are compared first.
bool sameTag(const char *a, const char *b, std::size_t length) {
  return std::memcmp(a, b, length) == 0 || ascii::equal(a, b, length);
}

// The configured areas by tag, letter case aside. A hub carries hundreds of
// areas whose tags share long prefixes, so a message's tag is hashed once,
// eight bytes at a time, rather than compared with every configured tag.
class AreaTable {
 public:
  explicit AreaTable(const tArray<Area> &areas) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(areas.count)) size *= 2;
    slots_.assign(size, Slot{nullptr, 0});
    // Last configured first: of several areas with one tag, that one wins.
    // An area whose database could not be read takes no links: they would
    // not be stored.
    for (int i = areas.count - 1; i >= 0; i--)
      if (areas[i]->tag && !areas[i]->unread) place(areas[i]);
  }

  // The area of the tag of length characters; null when none has it.
  Area *find(const char *tag, std::size_t length) const {
    for (std::size_t at = home(tag, length);; at = next(at)) {
      const Slot &slot = slots_[at];
      if (!slot.area || (slot.length == length && sameTag(slot.area->tag, tag, length))) return slot.area;
    }
  }

 private:
  struct Slot {
    Area *area;  // null: a free slot
    std::size_t length;
  };

  void place(Area *area) {
    std::size_t length = std::strlen(area->tag);
    std::size_t at = home(area->tag, length);
    for (; slots_[at].area; at = next(at))
      if (slots_[at].length == length && sameTag(slots_[at].area->tag, area->tag, length)) return;
    slots_[at] = Slot{area, length};
  }

  std::size_t home(const char *tag, std::size_t length) const {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) h = mix(h, word(tag + i, 8));
    if (i < length) h = mix(h, word(tag + i, length - i));
    return static_cast<std::size_t>(h ^ h >> 29) & (slots_.size() - 1);
  }

  static std::uint64_t word(const char *bytes, std::size_t count) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, count);
    return ascii::lower8(w);
  }

  static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDu;
    return h ^ h >> 32;
  }

  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<Slot> slots_;
};

struct Scan {
  Scan(Run &r, LoopRecorder *loops)
      : run(r),
        seenDate(r.today),
        areasByTag(r.areas),
        merger(r.today, true, r.settings.inbound ? &r.settings.defaultRoot : nullptr, loops) {}
  Run &run;
  std::unique_ptr<char[]> text{new char[kTextBufferSize]};
  char tag[kTagBufferSize];
  kDate seenDate;
  AreaTable areasByTag;
  PathMerger merger;
  int packets = 0;
  int messages = 0;
};

// The tag behind "AREA:", up to the first CR, cut to the tag buffer; the
// text has textLength characters. Returns the tag's length.
std::size_t takeTag(const char *text, std::size_t textLength, char *tag) {
  const char *from = text + kAreaPrefixLength;
  std::size_t rest = textLength - kAreaPrefixLength;
  const void *cr = std::memchr(from, '\r', rest);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - from) : rest;
  if (length > kTagBufferSize - 1) length = kTagBufferSize - 1;
  std::memcpy(tag, from, length);
  tag[length] = '\0';
  return length;
}

// Walks the messages from the current position. The packet ends at a
// header that is cut short or not of message type 2 (the closing zero
// word), at strings cut off by the end of the file, and at the first
// message that is not echomail: tossers put netmail first, so whatever
// follows it is not read.
void readMessages(BlockSource &blocks, Scan &scan) {
  PacketReader in(blocks);
  unsigned char header[kMessageHeaderSize];
  while (in.read(header, sizeof header) && get16(header) == kMessageType) {
    scan.messages++;
    char *text = nullptr;
    std::size_t length = 0;
    for (int i = 0; i < kMessageStrings; i++)
      if (!(text = in.string(scan.text.get(), kTextBufferSize, length))) return;
    if (std::strncmp(text, kAreaPrefix, kAreaPrefixLength) != 0) return;
    std::size_t tagLength = takeTag(text, length, scan.tag);
    if (scan.run.logAt(7)) scan.run.logFile->put("Deb7: Message in area: %s\n", scan.tag);
    if (Area *area = scan.areasByTag.find(scan.tag, tagLength)) scan.merger.add(*area, text, length, scan.seenDate);
  }
}

// The packets and their messages in directory order, read ahead on the
// stream's own thread.
void scanStream(const std::string &dir, PacketStream &stream, Scan &scan) {
  Run &run = scan.run;
  std::string name;
  PacketStream::Packet packet;
  while (stream.nextPacket(name, packet)) {
    scan.packets++;
    if (run.logAt(3)) run.logFile->put("Deb3: Process %s file\n", name.c_str());
    run.say(".");
    std::string path = dir + name;
    if (packet == PacketStream::Packet::kIncorrect) {
      run.complain(true, "Incorrect packet file (or version): %s\n", path.c_str());
      continue;
    }
    if (packet == PacketStream::Packet::kUnopened) {
      run.complain(true, "Can not read file %s\n", path.c_str());
      continue;
    }
    readMessages(stream, scan);
    stream.endPacket();
    // A packet still being written, or cut short by a read error, is read
    // again by the next run: its links merge with those read now.
    if (stream.ending() == PacketStream::Ending::kReadError)
      run.complain(true, "Can not read file %s\n", path.c_str());
    else if (stream.ending() == PacketStream::Ending::kIntact && run.settings.killPackets)
      run.packetsRead.push_back(Run::PacketRead{path, stream.identity()});
  }
}

// Loops: per area in configuration order, its loops in the order first
// seen, then the count of the messages whose loops were too many to name.
void logLoops(Run &run, const LoopRecorder &loops) {
  for (int i = 0; i < run.areas.count; i++) {
    const Area &area = *run.areas[i];
    if (const std::vector<LoopRecorder::Loop> *seen = loops.loopsOf(area))
      for (const LoopRecorder::Loop &loop : *seen)
        run.logFile->put("Loop in %s: %s (%d messages)\n", area.tag, LoopRecorder::text(loop).c_str(), loop.messages);
    if (int unnamed = loops.unnamedOf(area))
      run.logFile->put("Loops not named in %s: %d messages\n", area.tag, unnamed);
  }
}

}  // namespace

void scanPacketFiles(Run &run) {
  run.say("Scan .pkt-files ");
  std::string dir = directoryPrefix(run.settings.packetDir);
  int messages = 0, packets = 0;
  // Only for a log: without one the loops would not be named.
  bool namingLoops = run.settings.loops && run.logFile;
  LoopRecorder loops;
  {
    Scan scan(run, namingLoops ? &loops : nullptr);
    PacketStream stream(run.files, dir, dir + "*.pkt");
    scanStream(dir, stream, scan);
    if (stream.unlisted()) {
      const std::string &named = run.settings.packetDir.empty() ? dir : run.settings.packetDir;
      run.complain(true, "Can not open directory %s\n", named.c_str());
    }
    scan.merger.finish();
    messages = scan.messages;
    packets = scan.packets;
  }
  if (run.logFile) run.logFile->put("Scan %d messages in %d packets\n", messages, packets);
  if (namingLoops) logLoops(run, loops);
  run.say("OK\n");
}
