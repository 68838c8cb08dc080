/*
 * Builds the text export of every area's loops and links in memory, then writes it in one go.
 * writeExport checks the address and the areas, puts down the header, node and time lines, and
 * appends one section per area in configuration order. Each section loads the area's loops and
 * links from disk, turns them into lines and empties the lists again. A failure in one section
 * ends the export before the target is touched, so the closing "end" stands only below sections
 * that were all read.
 */
#include "driver/export.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "linkdb/database.h"
#include "linkdb/loop_file.h"
#include "platform/platform.h"

namespace {

// The days the text form can name: 1 March 400 to 31 December 9999.
bool inCalendar(std::uint32_t day) {
  return day >= kDate(400, 3, 1).dayNumber && day <= kDate(9999, 12, 31).dayNumber;
}

std::string nodeLine(const Run &run, const ConfigReading &reading) {
  char text[64];
  // The temporary string behind c_str() lives until the end of this whole statement, so it
  // outlasts the call. Zone 0 leaves out the prefix: zone 2, net 5020, node 1042 and point 7 give
  // "node 2:5020/1042.7", without zone and point "node 5020/1042".
  std::snprintf(text, sizeof text, "node %s%d/%d", reading.zone ? (std::to_string(reading.zone) + ":").c_str() : "",
                static_cast<int>(run.settings.defaultRoot.net), static_cast<int>(run.settings.defaultRoot.node));
  std::string line = text;
  if (reading.addressPoint) line += "." + std::to_string(reading.addressPoint);
  return line + "\n";
}

// "made YYYY-MM-DD HH:MM:SS +HHMM": the node's local day and time, which
// its links' days are counted in, with its offset from UTC, so that the
// moment is known wherever the map is made.
std::string madeLine(platform::FileSystem &files) {
  const std::time_t now = files.now();
  const std::tm local = platform::toLocalTime(now);
  // Counts the local calendar fields as if they were UTC; what this differs from now by is the
  // offset. At 12:00 UTC with local clocks at 14:00 the difference is 7200 seconds, 120 minutes,
  // written +0200.
  const long long localSeconds =
      (static_cast<long long>(kDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).dayNumber) -
       kDate(1970, 1, 1).dayNumber) * 86400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const long long offsetMinutes = (localSeconds - static_cast<long long>(now)) / 60;
  // The sign is printed apart from the digits, since dividing a negative number would put a minus
  // in both halves: -210 minutes become '-', 03 and 30.
  const long long size = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "made %04d-%02d-%02d %02d:%02d:%02d %c%02lld%02lld\n", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offsetMinutes < 0 ? '-' : '+',
                size / 60, size % 60);
  return text;
}

bool fitsSigned16(std::int32_t n) { return n >= -32768 && n <= 32767; }

// The zone written in front of an area's own root: its own, else the
// node's.
int rootZone(const Area &area, const ConfigReading &reading) {
  // Zone 0 counts as no zone, so such a root falls back to the node's zone, which may be 0 too.
  return area.root && area.root->zone ? area.root->zone : reading.zone;
}

std::string systemText(int zone, std::int32_t net, std::int32_t node) {
  return (zone ? std::to_string(zone) + ":" : std::string()) + std::to_string(net) + "/" + std::to_string(node);
}

// "loop DAY SYSTEM ..." for each loop of the area's loops file that fits
// a line of an export; false when the file cannot be read whole.
bool loopLines(Run &run, Area &area, std::string &out) {
  if (!loadLoops(area, run.files, run.today)) {
    run.complain(false, "Can not read file %s\n", loopFileName(area).c_str());
    return false;
  }
  int overlong = 0;
  for (const StoredLoop &loop : area.loops) {
    std::string line = "loop " + isoDate(loop.lastSeen);
    // A system is packed with its net in the upper 16 bits and its node in the lower: 0x139C0412
    // gives 5020/1042. The casts restore the sign, so 0xFFFF is written as -1.
    for (std::uint32_t system : loop.systems)
      line += " " + systemText(0, static_cast<std::int16_t>(system >> 16), static_cast<std::int16_t>(system & 0xFFFF));
    // Measured before the line end is added, so a line of exactly kExportLineBytes is still
    // exported.
    if (line.size() > kExportLineBytes || !inCalendar(loop.lastSeen)) {
      overlong++;
      continue;
    }
    out += line + "\n";
  }
  if (overlong)
    run.complain(false, "%s: %d loops too long for a line or outside the years 400 to 9999 are not exported\n",
                 loopFileName(area).c_str(), overlong);
  area.loops.clear();
  return true;
}

// The area's section; false when its database or loops file exists but
// cannot be opened or read whole. An area without a database has no links.
bool areaSection(Run &run, const ConfigReading &reading, Area &area, std::string &out) {
  area.links.clear();
  std::string name = databaseName(area);
  area.dbFile = run.files.open(name, "rb");
  // errno must be looked at before another call can change it. ENOENT alone means that there is no
  // database; the area then still gets its header, root and loops.
  if (!area.dbFile && errno != ENOENT) {
    run.complain(false, "Can not open file %s\n", name.c_str());
    return false;
  }
  out += "area ";
  out += area.tag;
  out += "\n";
  // A root whose net or node does not fit 16 signed bits gets no line, and the section goes on
  // without it.
  if (area.root && fitsSigned16(area.root->net) && fitsSigned16(area.root->node)) out += "root " + systemText(rootZone(area, reading), area.root->net, area.root->node) + "\n";
  if (!loopLines(run, area, out)) return false;
  if (!area.dbFile) return true;
  int dropped = 0;
  bool whole = loadLinks(area, run.today, dropped);
  // Closed before the result is looked at, so that the file does not stay open on either path.
  area.dbFile.reset();
  if (!whole) {
    run.complain(false, "Can not read file %s\n", name.c_str());
    return false;
  }
  int outside = 0;
  for (const Link &link : area.links) {
    if (!inCalendar(link.lastSeen)) {
      outside++;
      continue;
    }
    char line[80];
    std::snprintf(line, sizeof line, "link %d/%d %d/%d %s\n", link.fromNet, link.fromNode, link.toNet, link.toNode,
                  isoDate(link.lastSeen).c_str());
    out += line;
  }
  if (outside) run.complain(false, "%s: %d links with a day outside the years 400 to 9999 are not exported\n",
                            name.c_str(), outside);
  // Clearing alone would keep the vector's storage; shrinking asks for its release, so that the
  // links of all areas need not be held at once.
  area.links.clear();
  area.links.shrink_to_fit();
  return true;
}

bool writeTo(Run &run, const std::string &target, const std::string &text) {
  if (target == "-") {
    std::FILE *out = platform::consoleOut();
    // A write into the stream's buffer can succeed while the device fails, which shows only at the
    // flush.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  }
  return platform::writeReplacing(run.files, platform::ownFreshName(target), target, "wb", true,
                                  [&text](platform::File &file) { return file.write(text.data(), text.size()); });
}

}  // namespace

Status writeExport(Run &run, const ConfigReading &reading, const std::string &target) {
  // Checked before the areas: a run lacking both ends with kNoAddress.
  if (!reading.addressGiven) {
    run.complain(false, "Export needs a valid Address\n");
    return Status::kNoAddress;
  }
  if (run.areas.count == 0) {
    run.complain(false, "No areas defined\n");
    return Status::kNoAreas;
  }
  std::string text = "etrail-export 2\n"
                     "# Stored links of an etrail node. Per area: \"link SENDER RECEIVER LAST-SEEN\",\n"
                     "# the sender passed the area's mail to the receiver, last seen on that day;\n"
                     "# \"root SYSTEM\", the area's own root; \"loop LAST-SEEN SYSTEM ... SYSTEM\",\n"
                     "# a system that the area's mail reached again, the systems in PATH order.\n";
  text += nodeLine(run, reading);
  text += madeLine(run.files);
  for (int i = 0; i < run.areas.count; i++)
    if (!areaSection(run, reading, *run.areas[i], text)) return Status::kDatabase;
  text += "end\n";
  if (!writeTo(run, target, text)) {
    run.complain(false, "Can not write file %s\n", target.c_str());
    return Status::kDatabase;
  }
  return Status::kDone;
}
