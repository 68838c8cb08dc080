/*
 * Converts an area's links between the list in memory and fixed-size records in its database file.
 * Loading decodes block after block and filters out old links on the way; writing encodes the list
 * in blocks to a new file, which then takes the database's place. decode and encode must agree on
 * every offset, or existing databases are misread.
 */
#include "linkdb/database.h"

#include <cstdio>
#include <vector>

#include "lib/bytes.h"

namespace {

// Records are read and written in blocks of this many.
constexpr std::size_t kBlockRecords = 4096;

Link decode(const unsigned char *p) {
  Link link;
  link.toNet = static_cast<std::int16_t>(get16(p));
  link.toNode = static_cast<std::int16_t>(get16(p + 2));
  link.fromNet = static_cast<std::int16_t>(get16(p + 4));
  link.fromNode = static_cast<std::int16_t>(get16(p + 6));
  link.lastSeen = get32(p + 8);
  return link;
}

void encode(const Link &link, unsigned char *p) {
  put16(p, static_cast<std::uint16_t>(link.toNet));
  put16(p + 2, static_cast<std::uint16_t>(link.toNode));
  put16(p + 4, static_cast<std::uint16_t>(link.fromNet));
  put16(p + 6, static_cast<std::uint16_t>(link.fromNode));
  put32(p + 8, link.lastSeen);
}

std::string numbered(const Area &area, const char *format) {
  char name[32];
  std::snprintf(name, sizeof name, format, static_cast<int>(area.number));
  return name;
}

// An empty list writes nothing and still succeeds; 5000 links go out as 4096 and then 904.
bool writeRecords(const std::vector<Link> &links, platform::File &file) {
  std::vector<unsigned char> block(kBlockRecords * kLinkRecordSize);
  std::size_t i = 0;
  while (i < links.size()) {
    std::size_t n = 0;
    for (; n < kBlockRecords && i < links.size(); n++, i++) encode(links[i], &block[n * kLinkRecordSize]);
    if (!file.write(block.data(), n * kLinkRecordSize)) return false;
  }
  return true;
}

}  // namespace

std::string databaseName(const Area &area) { return numbered(area, "%d.lkd"); }

bool loadLinks(Area &area, const kDate &today, int &dropped) {
  dropped = 0;
  std::vector<unsigned char> block(kBlockRecords * kLinkRecordSize);
  std::size_t carried = 0;
  for (;;) {
    // New bytes go behind the carried ones. Those are fewer than one record, so the room asked for
    // is never zero and a result of 0 cannot come from a full block.
    std::size_t got = area.dbFile->read(block.data() + carried, block.size() - carried);
    std::size_t bytes = carried + got;
    std::size_t whole = bytes / kLinkRecordSize;
    for (std::size_t r = 0; r < whole; r++) {
      Link link = decode(&block[r * kLinkRecordSize]);
      // A lastSeen after today wraps to a huge age: day 100 less day 101 gives 4294967295, so with
      // keepDays 30 the link is dropped.
      std::uint32_t age = today.dayNumber - link.lastSeen;
      if (age < static_cast<std::uint32_t>(area.keepDays)) {
        area.links.push_back(link);
      } else {
        dropped++;
        area.deletedCount++;
      }
    }
    // A partial record waits for the rest of its bytes, or is the ignored
    // tail of the file.
    carried = bytes - whole * kLinkRecordSize;
    for (std::size_t b = 0; b < carried; b++) block[b] = block[whole * kLinkRecordSize + b];
    if (got == 0) break;
  }
  return !area.dbFile->failed();
}

bool writeLinks(Area &area, platform::FileSystem &files, std::string *notices) {
  // Closed before the replacement, as some systems refuse to replace an open file.
  area.dbFile.reset();
  const std::vector<Link> &links = area.links;
  return platform::writeReplacing(
      files, numbered(area, "%d.lkn"), databaseName(area), "wb", true,
      [&links](platform::File &file) { return writeRecords(links, file); }, notices);
}
