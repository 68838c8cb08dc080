#include "linkdb/database.h"

#include <cstdio>
#include <vector>

#include "driver/settings.h"
#include "platform/platform.h"

namespace {

// Records are read and written in blocks of this many.
constexpr std::size_t kBlockRecords = 4096;

std::uint16_t get16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void put16(unsigned char *p, std::int16_t v) {
  std::uint16_t u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<unsigned char>(u & 0xFF);
  p[1] = static_cast<unsigned char>(u >> 8);
}

Link decode(const unsigned char *p) {
  Link link;
  link.toNet = static_cast<std::int16_t>(get16(p));
  link.toNode = static_cast<std::int16_t>(get16(p + 2));
  link.fromNet = static_cast<std::int16_t>(get16(p + 4));
  link.fromNode = static_cast<std::int16_t>(get16(p + 6));
  link.lastSeen = static_cast<std::uint32_t>(get16(p + 8)) | static_cast<std::uint32_t>(get16(p + 10)) << 16;
  return link;
}

void encode(const Link &link, unsigned char *p) {
  put16(p, link.toNet);
  put16(p + 2, link.toNode);
  put16(p + 4, link.fromNet);
  put16(p + 6, link.fromNode);
  put16(p + 8, static_cast<std::int16_t>(link.lastSeen & 0xFFFF));
  put16(p + 10, static_cast<std::int16_t>(link.lastSeen >> 16));
}

std::string numbered(const Area &area, const char *format) {
  char name[32];
  std::snprintf(name, sizeof name, format, static_cast<int>(area.number));
  return name;
}

// Writes every link to a new file; false when any write or the close
// fails.
bool writeNewFile(const Area &area, const std::string &name) {
  std::FILE *f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> block(kBlockRecords * kLinkRecordSize);
  bool ok = true;
  int i = 0;
  while (ok && i < area.links->count) {
    std::size_t n = 0;
    for (; n < kBlockRecords && i < area.links->count; n++, i++)
      encode(*area.links->items[i], &block[n * kLinkRecordSize]);
    ok = std::fwrite(block.data(), kLinkRecordSize, n, f) == n;
  }
  ok = platform::syncFile(f) && ok;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string databaseName(const Area &area) { return numbered(area, "%d.lkd"); }

int loadLinks(Area &area) {
  int dropped = 0;
  std::vector<unsigned char> block(kBlockRecords * kLinkRecordSize);
  std::size_t carried = 0;
  for (;;) {
    std::size_t got = std::fread(block.data() + carried, 1, block.size() - carried, area.dbFile);
    std::size_t bytes = carried + got;
    std::size_t whole = bytes / kLinkRecordSize;
    for (std::size_t r = 0; r < whole; r++) {
      Link link = decode(&block[r * kLinkRecordSize]);
      std::uint32_t age = today.dayNumber - link.lastSeen;
      if (age < static_cast<std::uint32_t>(area.keepDays)) {
        area.links->add(new Link(link));
      } else {
        dropped++;
        area.deletedCount++;
        totalDeleted++;
      }
    }
    // A partial record waits for the rest of its bytes, or is the ignored
    // tail of the file.
    carried = bytes - whole * kLinkRecordSize;
    for (std::size_t b = 0; b < carried; b++) block[b] = block[whole * kLinkRecordSize + b];
    if (got == 0) break;
  }
  return dropped;
}

bool writeLinks(Area &area) {
  std::string name = databaseName(area);
  std::string fresh = numbered(area, "%d.lkn");
  bool ok = writeNewFile(area, fresh);
  std::fclose(area.dbFile);
  ok = ok && platform::replaceFile(fresh.c_str(), name.c_str());
  if (!ok) platform::removeFile(fresh.c_str());
  return ok;
}
