#include "linkdb/scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "linkdb/harvest.h"
#include "linkdb/packet_reader.h"
#include "platform/platform.h"

namespace {

// Strings are cut to this size with their NUL; those longer than a read
// block are gathered in a buffer of this size.
constexpr std::size_t kTextBufferSize = 240000;
constexpr std::size_t kTagBufferSize = 2000;
constexpr std::size_t kReadBlockSize = 64 * 1024;

constexpr std::size_t kPacketHeaderSize = 58;
constexpr std::size_t kMessageHeaderSize = 14;
constexpr int kMessageStrings = 5;
constexpr unsigned kPacketType = 2;
constexpr unsigned kMessageType = 2;

const char kAreaPrefix[] = "AREA:";
constexpr std::size_t kAreaPrefixLength = sizeof kAreaPrefix - 1;

void say(const char *text) {
  std::fputs(text, platform::consoleOut());
  std::fflush(platform::consoleOut());
}

bool logAt(int level) { return logFile && debugLevel >= level; }

unsigned word(const unsigned char *p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }

// The packet directory with a separator behind it, unless it already ends
// in one (or, where there are drives, in a colon). Empty stands for the
// root directory.
std::string directoryPrefix() {
  std::string dir = static_cast<const char *>(packetDir) ? static_cast<const char *>(packetDir) : "";
  bool ends = !dir.empty() && (dir.back() == platform::kDirSeparator || (platform::kHasDrives && dir.back() == ':'));
  if (!ends) dir += platform::kDirSeparator;
  return dir;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameTag(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (lowerAscii(*a) != lowerAscii(*b)) return false;
  return *a == *b;
}

// The configured areas by tag, letter case aside. A hub carries hundreds of
// areas whose tags share long prefixes, so a message's tag is hashed once
// rather than compared with every configured tag.
class AreaTable {
 public:
  AreaTable() {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(areas.count)) size *= 2;
    slots_.assign(size, nullptr);
    // Last configured first: of several areas with one tag, that one wins.
    for (int i = areas.count - 1; i >= 0; i--)
      if (areas[i]->tag) place(areas[i]);
  }

  Area *find(const char *tag) const {
    for (std::size_t at = home(tag);; at = next(at)) {
      Area *area = slots_[at];
      if (!area || sameTag(area->tag, tag)) return area;
    }
  }

 private:
  void place(Area *area) {
    std::size_t at = home(area->tag);
    for (; slots_[at]; at = next(at))
      if (sameTag(slots_[at]->tag, area->tag)) return;
    slots_[at] = area;
  }

  // FNV-1a over the tag with ASCII letters folded to lower case.
  std::size_t home(const char *tag) const {
    std::uint32_t h = 2166136261u;
    for (; *tag; tag++) h = (h ^ static_cast<unsigned char>(lowerAscii(*tag))) * 16777619u;
    return h & (slots_.size() - 1);
  }

  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<Area *> slots_;
};

struct Scan {
  std::unique_ptr<char[]> text{new char[kTextBufferSize]};
  std::unique_ptr<unsigned char[]> block{new unsigned char[kReadBlockSize]};
  char tag[kTagBufferSize];
  kDate seenDate;
  AreaTable areasByTag;
  PathMerger merger;
  int packets = 0;
  int messages = 0;
};

// A sound packet is at least a header long, ends with a zero word, and
// its header gives a month of at most 12 (tossers count months from 0 or
// from 1), a day from 1 to 31 and packet type 2. Type 2+ headers pass: they
// differ only in the fill bytes.
bool soundPacket(std::FILE *file) {
  unsigned char header[kPacketHeaderSize];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
  unsigned char last[2];
  if (std::fseek(file, -2, SEEK_END) != 0 || std::fread(last, 1, 2, file) != 2) return false;
  if (word(last) != 0) return false;
  unsigned month = word(header + 6), day = word(header + 8), type = word(header + 18);
  return month <= 12 && day >= 1 && day <= 31 && type == kPacketType;
}

// The tag behind "AREA:", up to the first CR, cut to the tag buffer; the
// text has textLength characters.
void takeTag(const char *text, std::size_t textLength, char *tag) {
  const char *from = text + kAreaPrefixLength;
  std::size_t rest = textLength - kAreaPrefixLength;
  const void *cr = std::memchr(from, '\r', rest);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - from) : rest;
  if (length > kTagBufferSize - 1) length = kTagBufferSize - 1;
  std::memcpy(tag, from, length);
  tag[length] = '\0';
}

// Walks the messages from the current position. The packet ends at a
// header that is cut short or not of message type 2 (the closing zero
// word), at strings cut off by the end of the file, and at the first
// message that is not echomail: tossers put netmail first, so whatever
// follows it is not read.
void readMessages(std::FILE *file, Scan &scan) {
  PacketReader in(file, scan.block.get(), kReadBlockSize);
  unsigned char header[kMessageHeaderSize];
  while (in.read(header, sizeof header) && word(header) == kMessageType) {
    scan.messages++;
    char *text = nullptr;
    std::size_t length = 0;
    for (int i = 0; i < kMessageStrings; i++)
      if (!(text = in.string(scan.text.get(), kTextBufferSize, length))) return;
    if (std::strncmp(text, kAreaPrefix, kAreaPrefixLength) != 0) return;
    takeTag(text, length, scan.tag);
    if (logAt(7)) logFile->put("Deb7: Message in area: %s\n", scan.tag);
    if (Area *area = scan.areasByTag.find(scan.tag)) scan.merger.add(*area, text, scan.seenDate);
  }
}

void reportIncorrect(const std::string &path) {
  std::fprintf(platform::consoleErr(), "Incorrect packet file (or version): %s\n", path.c_str());
  if (logFile) logFile->put("Incorrect packet file (or version): %s\n", path.c_str());
}

void scanPacket(const std::string &path, Scan &scan) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (killPackets) platform::removeFile(path.c_str());
    return;
  }
  bool sound = soundPacket(file) && std::fseek(file, static_cast<long>(kPacketHeaderSize), SEEK_SET) == 0;
  if (!sound) {
    std::fclose(file);
    reportIncorrect(path);
    return;
  }
  readMessages(file, scan);
  std::fclose(file);
  if (killPackets) platform::removeFile(path.c_str());
}

}  // namespace

void scanPacketFiles() {
  Scan scan;
  say("Scan .pkt-files ");
  std::string dir = directoryPrefix();
  std::string pattern = dir + "*.pkt";
  platform::DirSearch search;
  for (bool found = search.first(pattern.c_str(), platform::kArchiveAttribute); found; found = search.next()) {
    scan.packets++;
    if (logAt(3)) logFile->put("Deb3: Process %s file\n", search.name());
    say(".");
    scanPacket(dir + search.name(), scan);
  }
  scan.merger.finish();
  // Only the scan merges links; the memory of the indexes goes to the trees.
  for (int i = 0; i < areas.count; i++) areas[i]->linkIndex.clear();
  if (logFile) logFile->put("Scan %d messages in %d packets\n", scan.messages, scan.packets);
  say("OK\n");
}
