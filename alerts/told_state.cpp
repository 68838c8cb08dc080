/*
 * Keeps what was told as lines of text, which text and save write and load and parse read back.
 * After the format line and an optional pending line, each area line opens a record, and the mail,
 * feed and loop lines after it belong to that area. parse fills a separate state and takes it over
 * only when every line was accepted, so a damaged file leaves the object as it was.
 */
#include "alerts/told_state.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "lib/net_node.h"

namespace {

const char kFirstLine[] = "etrail alerts 1";
const char kFresh[] = "etrail.aln";

// The number must run to the end of the text, so "12x" fails. strtoll clamps a value too large for
// it, which then fails the range check with the limits used here.
bool readNumber(const std::string &text, long long low, long long high, long long &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  long long n = std::strtoll(text.c_str(), &end, 10);
  if (*end || n < low || n > high) return false;
  out = n;
  return true;
}

// The range is that of the signed numbers systemText prints: a net of 65535 is written as -1 and
// accepted as such.
bool readSystem(const std::string &text, SystemKey &out) {
  std::size_t slash = text.find('/');
  long long net = 0, node = 0;
  if (slash == std::string::npos || !readNumber(text.substr(0, slash), -32768, 32767, net) ||
      !readNumber(text.substr(slash + 1), -32768, 32767, node))
    return false;
  out = packNetNode(static_cast<std::int32_t>(net), static_cast<std::int32_t>(node));
  return true;
}

// The rest of line after its first word and one blank.
std::string restAfter(const std::string &line, const std::string &word) {
  // A line with nothing after its word gives an empty rest, where substr could otherwise start
  // past the end and throw.
  return line.size() > word.size() + 1 ? line.substr(word.size() + 1) : std::string();
}

}  // namespace

std::string ToldState::systemText(SystemKey system) {
  // The longest text, "-32768/-32768", takes 14 bytes with its terminating zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d/%d", static_cast<std::int16_t>(system >> 16),
                static_cast<std::int16_t>(system & 0xFFFF));
  return text;
}

std::string ToldState::text() const {
  std::string out = std::string(kFirstLine) + "\n";
  if (!pending.empty()) out += "pending " + pending + "\n";
  for (const auto &entry : areas) {
    const ToldArea &area = entry.second;
    out += "area " + std::to_string(entry.first) + " " + area.tag + "\n";
    out += "mail " + std::to_string(area.lastMail) + (area.quiet ? " told" : "") + "\n";
    for (const auto &feed : area.feeds)
      out += "feed " + systemText(feed.first) + (feed.second ? " stopped" : " live") + "\n";
    // The systems come last because they contain blanks; parse splits at the first one, right
    // after the day.
    for (const auto &loop : area.loops) out += "loop " + std::to_string(loop.second) + " " + loop.first + "\n";
  }
  return out;
}

bool ToldState::parse(const std::string &text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return false;
  ToldState read;
  ToldArea *area = nullptr;
  while (std::getline(in, line)) {
    std::string word = line.substr(0, line.find(' '));
    std::string rest = restAfter(line, word);
    long long n = 0;
    // Accepted only ahead of the first area, where text writes it. The rest of the line is taken
    // whole, so a path may contain blanks.
    if (word == "pending" && !rest.empty() && !area) {
      read.pending = rest;
    } else if (word == "area") {
      std::size_t blank = rest.find(' ');
      if (blank == std::string::npos || !readNumber(rest.substr(0, blank), INT32_MIN, INT32_MAX, n)) return false;
      area = &read.areas[static_cast<std::int32_t>(n)];
      area->tag = rest.substr(blank + 1);
    } else if (word == "mail" && area) {
      std::string day = rest.substr(0, rest.find(' '));
      std::string told = restAfter(rest, day);
      // "mail 100" and "mail 100 told" are the two forms; the second sets quiet.
      if (!readNumber(day, 0, UINT32_MAX, n) || !(told.empty() || told == "told")) return false;
      area->lastMail = static_cast<std::uint32_t>(n);
      area->quiet = !told.empty();
    } else if (word == "feed" && area) {
      std::string system = rest.substr(0, rest.find(' '));
      std::string how = restAfter(rest, system);
      SystemKey key = 0;
      if (!readSystem(system, key) || !(how == "live" || how == "stopped")) return false;
      area->feeds[key] = how == "stopped";
    } else if (word == "loop" && area) {
      std::string day = rest.substr(0, rest.find(' '));
      std::string systems = restAfter(rest, day);
      if (!readNumber(day, 0, UINT32_MAX, n) || systems.empty()) return false;
      area->loops[systems] = static_cast<std::uint32_t>(n);
    } else {
      // An unknown word, an empty line or a record line before any area rejects the whole file, so
      // that the next save does not silently drop what it said.
      return false;
    }
  }
  *this = std::move(read);
  return true;
}

ToldState::Load ToldState::load(platform::FileSystem &files, const std::string &name) {
  std::unique_ptr<platform::File> file = files.open(name, "rb");
  if (!file) {
    // A file that is listed but does not open is not missing. Taking it as missing would start
    // from an empty state and tell old events again.
    std::vector<std::string> found;
    files.list(name, found);
    return found.empty() ? Load::kMissing : Load::kUnreadable;
  }
  std::string content;
  char block[4096];
  for (std::size_t got; (got = file->read(block, sizeof block)) > 0;) content.append(block, got);
  // The loop also ends when a read fails, so this keeps a file read only in part from being parsed
  // as if it were whole.
  if (file->failed()) return Load::kUnreadable;
  return parse(content) ? Load::kRead : Load::kUnreadable;
}

bool ToldState::save(platform::FileSystem &files, const std::string &name) const {
  const std::string content = text();
  return platform::writeReplacing(files, kFresh, name, "wb", true,
                                  [&content](platform::File &f) { return f.write(content.data(), content.size()); });
}
