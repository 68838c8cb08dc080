/*
 * Reads an export, a text of one statement per line, into an Export and says in messages what it
 * could not take. Blocks of any size go through feed, which cuts them into lines; line checks the
 * first as the header and passes the rest on, links by a short way and other statements through
 * statement. Faults come in two grades: refuse drops one line and goes on, unusable gives up the
 * export. finish must be called after the last block, since it notices what is missing and decides
 * the outcome.
 */
#include "map/export_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lib/date.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of at most 6 digits with an optional minus sign, from
// p up to end; p moves behind it. False when there is none.
bool readNumber(const char *&p, const char *end, bool negative_ok, int &value) {
  bool negative = negative_ok && p < end && *p == '-';
  const char *q = p + negative;
  int n = 0, digits = 0;
  for (; q < end && isDigit(*q); q++) {
    if (++digits > 6) return false;
    n = n * 10 + (*q - '0');
  }
  if (!digits) return false;
  value = negative ? -n : n;
  p = q;
  return true;
}

// "NET/NODE", each -32768 to 32767.
bool readNetNode(const char *&p, const char *end, int &net, int &node) {
  if (!readNumber(p, end, true, net) || net < -32768 || net > 32767) return false;
  if (p == end || *p++ != '/') return false;
  return readNumber(p, end, true, node) && node >= -32768 && node <= 32767;
}

// "YYYY-MM-DD", a real day from 1 March 400 to 31 December 9999.
bool readDay(const char *p, std::uint32_t &day) {
  // Reads ten bytes without looking for an end, so callers make sure of the length first.
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!isDigit(p[i])) return false;
  if (p[4] != '-' || p[7] != '-') return false;
  int year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
  int month = (p[5] - '0') * 10 + (p[6] - '0'), dayOfMonth = (p[8] - '0') * 10 + (p[9] - '0');
  if (year < 400 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return false;
  if (year == 400 && month < 3) return false;
  kDate date(year, month, dayOfMonth);
  // A day is taken only if kDate gives back the same day and month; the range check above lets 31
  // pass in any month.
  if (date.day() != dayOfMonth || date.month() != month) return false;
  day = date.dayNumber;
  return true;
}

// Two digits from 00 to most.
bool readTwo(const char *p, int most, int &n) {
  if (!isDigit(p[0]) || !isDigit(p[1])) return false;
  n = (p[0] - '0') * 10 + (p[1] - '0');
  return n <= most;
}

// "HH:MM:SS +HHMM" (or -HHMM) of the day: the seconds since the day began
// at UTC.
bool readTimeOfDay(const char *p, std::int64_t &seconds) {
  int hour, minute, second, offsetHours, offsetMinutes;
  if (!readTwo(p, 23, hour) || p[2] != ':' || !readTwo(p + 3, 59, minute) || p[5] != ':' ||
      !readTwo(p + 6, 59, second) || p[8] != ' ' || (p[9] != '+' && p[9] != '-') || !readTwo(p + 10, 23, offsetHours) ||
      !readTwo(p + 12, 59, offsetMinutes))
    return false;
  const std::int64_t offset = (offsetHours * 60 + offsetMinutes) * 60;
  // Local time east of UTC is ahead, so its offset is taken off: 14:00:00 +0200 gives 50400 - 7200
  // = 43200, noon. The result is not kept within the day and may be negative or above 86399.
  seconds = hour * 3600 + minute * 60 + second - (p[9] == '+' ? offset : -offset);
  return true;
}

bool startsWith(const char *text, std::size_t size, const char *word) {
  std::size_t n = std::strlen(word);
  return size >= n && std::memcmp(text, word, n) == 0;
}

bool printable(const char *text, std::size_t size) {
  for (std::size_t i = 0; i < size; i++)
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  return true;
}

// "[ZONE:]NET/NODE[.POINT]" up to end; point only where pointOk.
bool readAddress(const char *p, const char *end, bool pointOk, NodeAddress &a) {
  const char *colon = static_cast<const char *>(std::memchr(p, ':', static_cast<std::size_t>(end - p)));
  // The zone must fill everything before the colon, hence p != colon; without a colon a.zone is
  // left as the caller had it.
  if (colon && (!readNumber(p, colon, false, a.zone) || p != colon || a.zone < 1 || a.zone > 32767)) return false;
  if (colon) p = colon + 1;
  bool ok = readNetNode(p, end, a.net, a.node);
  if (ok && pointOk && p < end && *p == '.') {
    p++;
    ok = readNumber(p, end, false, a.point) && a.point >= 1 && a.point <= 32767;
  }
  return ok && p == end;
}

}  // namespace

std::string quoted(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

ExportParser::ExportParser(Export &out, std::vector<std::string> &messages) : out_(out), messages_(messages) {}

void ExportParser::refuse(const std::string &why) {
  if (unusable_) return;
  messages_.push_back(quoted(out_.name) + ":" + std::to_string(lineNumber_) + ": " + why);
  if (++refused_ > kMaxRefusedLines) unusable("more than " + std::to_string(kMaxRefusedLines) + " lines refused");
}

void ExportParser::unusable(const std::string &why) {
  if (unusable_) return;
  unusable_ = true;
  messages_.push_back(quoted(out_.name) + ": " + why + ": the export is not used");
}

void ExportParser::feed(const char *data, std::size_t size) {
  const char *end = data + size;
  while (data < end && !unusable_) {
    const char *lf = static_cast<const char *>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    const char *stop = lf ? lf : end;
    std::size_t piece = static_cast<std::size_t>(stop - data);
    // A line that lies whole in the block is parsed in place, without copying. The one byte above
    // kMaxLineBytes leaves room for a CR, which line takes off before it applies the exact limit.
    if (carried_.empty() && !overlong_ && lf && piece <= kMaxLineBytes + 1) {
      line(data, piece);
    } else {
      // Pieces of a line split between blocks gather here. Once the line is overlong its bytes are
      // only counted, so what is held stays bounded.
      if (!overlong_) carried_.append(data, piece);
      if (carried_.size() > kMaxLineBytes + 1) {
        overlong_ = true;
        carried_.clear();
      }
      // Gives up on a line that does not end: input with no line feed could otherwise be read for
      // ever.
      if (overlong_ && (skipped_ += piece) > kMaxSkippedBytes)
        return unusable("a line longer than " + std::to_string(kMaxSkippedBytes >> 20) + " MB");
      if (lf) {
        if (overlong_) {
          // line is not called for this one, so it is counted here to keep the line numbers in
          // messages right.
          lineNumber_++;
          refuse("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        } else {
          line(carried_.data(), carried_.size());
        }
        carried_.clear();
        overlong_ = false;
        skipped_ = 0;
      }
    }
    data = lf ? lf + 1 : end;
  }
}

void ExportParser::line(const char *text, std::size_t size) {
  lineNumber_++;
  if (size && text[size - 1] == '\r') size--;  // a line end of CR LF, as mail may make it
  if (size > kMaxLineBytes) return refuse("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
  // The header sets the version, on which the statements allowed and the form of the made line
  // depend, so it must come first; not even a comment may stand before it.
  if (lineNumber_ == 1) {
    std::string first(text, size);
    if (!header(first)) return;
    return;
  }
  // Most lines are links, and one that reads whole is printable: it needs
  // no other look. Any other takes the whole way, to be told why.
  ExportLink link;
  if (!ended_ && !inRefusedArea_ && !out_.areas.empty() && startsWith(text, size, "link ") &&
      !readLink(text + 5, size - 5, link))
    return takeLink(link);
  if (size == 0 || text[0] == '#') return;
  if (!printable(text, size)) {
    if (startsWith(text, size, "area ")) {
      // Set even though the tag is lost: otherwise the links that follow would be added to the
      // area before.
      inRefusedArea_ = true;
      return refuse("a byte that is not printable ASCII: the area's links are not taken");
    }
    return refuse("a byte that is not printable ASCII");
  }
  if (ended_) return refuse("text after the end line");
  statement(text, size);
}

bool ExportParser::header(const std::string &text) {
  if (text == "etrail-export 1" || text == "etrail-export 2") {
    out_.version = text.back() - '0';
    return true;
  }
  if (text.compare(0, 14, "etrail-export ") == 0)
    unusable("version " + quoted(text.substr(14, 20)) + (text.size() > 34 ? "..." : "") +
             " is not known (this program reads versions 1 and 2)");
  else
    unusable("not an etrail export (the first line is not \"etrail-export 2\" or \"etrail-export 1\")");
  return false;
}

void ExportParser::statement(const char *text, std::size_t size) {
  const char *end = text + size;
  if (startsWith(text, size, "link ")) return linkLine(text + 5, size - 5);
  if (out_.version >= 2 && startsWith(text, size, "loop ")) return loopLine(text + 5, size - 5);
  if (out_.version >= 2 && startsWith(text, size, "root ")) return rootLine(text + 5, size - 5);
  if (startsWith(text, size, "area ")) {
    // Links are checked against the made day as they arrive, so it must be known before the first
    // area. A bad node or made line is itself only refused; its absence becomes fatal here once an
    // area follows.
    if (!haveNode_ || !haveMade_) return unusable("an area before the node and made lines");
    std::size_t tagSize = size - 5;
    const char *tag = text + 5;
    // Each tag read here decides afresh, so a good one ends the skipping begun by a bad one. Until
    // then link, loop and root lines are passed over without a message of their own.
    inRefusedArea_ = tagSize == 0 || tagSize > kMaxTagBytes || std::memchr(tag, ' ', tagSize);
    if (inRefusedArea_)
      return refuse("an area tag must be one word of 1 to " + std::to_string(kMaxTagBytes) +
                    " characters: the area's links are not taken");
    if (out_.areas.size() == kMaxAreas) return unusable("more than " + std::to_string(kMaxAreas) + " areas");
    // Areas of one node tend to be alike in size: room for as many links
    // as the area before saves most of the growing.
    std::size_t room = out_.areas.empty() ? 0 : out_.areas.back().links.size();
    // Makes the new area the last one, which the link, loop and root lines that follow fill; room
    // had to be taken before this, from the area that was last until now.
    out_.areas.emplace_back();
    out_.areas.back().tag.assign(tag, tagSize);
    out_.areas.back().links.reserve(room);
    return;
  }
  if (startsWith(text, size, "node ")) {
    if (haveNode_) return refuse("a second node line");
    NodeAddress a;
    if (!readAddress(text + 5, end, true, a)) return refuse("not a node address [ZONE:]NET/NODE[.POINT]");
    out_.node = a;
    haveNode_ = true;
    return;
  }
  if (startsWith(text, size, "made ")) {
    if (haveMade_) return refuse("a second made line");
    std::int64_t timeOfDay = 0;
    // 15 is "made " and ten characters of date; 30 adds a space and fourteen of time. The lengths
    // are tested first because readDay and readTimeOfDay do not look for the end.
    if (out_.version == 1 && (size != 15 || !readDay(text + 5, out_.made))) return refuse("not a day YYYY-MM-DD");
    if (out_.version >= 2 &&
        (size != 30 || !readDay(text + 5, out_.made) || text[15] != ' ' || !readTimeOfDay(text + 16, timeOfDay)))
      return refuse("not a day and time YYYY-MM-DD HH:MM:SS +HHMM");
    out_.madeAt.assign(text + 5, size - 5);
    // The moment is in UTC while made stays the day as written: 2024-05-01 01:00:00 +0200 keeps 1
    // May as made, but its timeOfDay is 3600 - 7200 = -3600, an hour before that day begins. In
    // version 1 timeOfDay is 0.
    out_.madeMoment = static_cast<std::int64_t>(out_.made) * 86400 + timeOfDay;
    haveMade_ = true;
    return;
  }
  if (size == 3 && std::memcmp(text, "end", 3) == 0) {
    ended_ = true;
    return;
  }
  refuse(out_.version >= 2 ? "not a statement of an export (node, made, area, root, link, loop, end)"
                           : "not a statement of an export (node, made, area, link, end)");
}

void ExportParser::rootLine(const char *text, std::size_t size) {
  if (inRefusedArea_) return;
  if (out_.areas.empty()) return refuse("a root before any area line");
  ExportArea &area = out_.areas.back();
  NodeAddress root;
  if (!readAddress(text, text + size, false, root)) return refuse("not a root [ZONE:]NET/NODE");
  if (area.hasRoot) return refuse("a second root line for the area");
  area.root = root;
  area.hasRoot = true;
}

void ExportParser::loopLine(const char *text, std::size_t size) {
  if (inRefusedArea_) return;
  if (out_.areas.empty()) return refuse("a loop before any area line");
  const char *p = text, *end = text + size;
  ExportLoop loop;
  if (size < 11 || p[10] != ' ' || !readDay(p, loop.day)) return refuse("not a loop YYYY-MM-DD SYSTEM ... SYSTEM");
  if (loop.day > out_.made) return refuse("a loop seen after the made day");
  p += 10;
  // Each round takes one space and one system, so a double space or one at the end refuses the
  // line.
  while (p < end) {
    int net, node;
    if (*p++ != ' ' || !readNetNode(p, end, net, node)) return refuse("not a loop YYYY-MM-DD SYSTEM ... SYSTEM");
    std::uint32_t system = packNetNode(net, node);
    if (!loop.systems.empty() && loop.systems.back() == system)
      return refuse("a loop names a system twice in a row");
    loop.systems.push_back(system);
  }
  // The shortest loop is A B A: equal neighbours were refused above, so three entries with equal
  // ends hold two different systems.
  if (loop.systems.size() < 3 || loop.systems.front() != loop.systems.back())
    return refuse("a loop must end with the system it begins with, another between");
  // Systems in loops count toward the same limit as links: A B C A adds 4.
  if ((links_ += loop.systems.size()) > kMaxLinks) return unusable("more than " + std::to_string(kMaxLinks) + " links");
  out_.areas.back().loops.push_back(std::move(loop));
}

// Returns null when the link was read whole, else the reason to report, so callers take null as
// success.
const char *ExportParser::readLink(const char *text, std::size_t size, ExportLink &link) {
  const char *p = text, *end = text + size;
  int fromNet, fromNode, toNet, toNode;
  // Eleven characters must remain, the space and the date, so that the compare and readDay below
  // stay inside the line.
  if (!readNetNode(p, end, fromNet, fromNode) || p == end || *p++ != ' ' || !readNetNode(p, end, toNet, toNode) ||
      end - p != 11 || *p != ' ')
    return "not a link SENDER RECEIVER YYYY-MM-DD";
  p++;
  link.day = lastDay_;
  // No day is 0: before the first date the cache matches nothing.
  if (lastDay_ == 0 || std::memcmp(p, lastDate_, 10) != 0) {
    if (!readDay(p, link.day)) return "not a day YYYY-MM-DD";
    // Links that repeat the date before them skip the parse. Text and day are stored only after
    // readDay succeeded, so a bad date cannot become the key.
    std::memcpy(lastDate_, p, 10);
    lastDay_ = link.day;
  }
  link.from = packNetNode(fromNet, fromNode);
  link.to = packNetNode(toNet, toNode);
  return nullptr;
}

void ExportParser::takeLink(const ExportLink &link) {
  if (link.day > out_.made) return refuse("a link seen after the made day");
  if (++links_ > kMaxLinks) return unusable("more than " + std::to_string(kMaxLinks) + " links");
  out_.areas.back().links.push_back(link);
}

void ExportParser::linkLine(const char *text, std::size_t size) {
  if (inRefusedArea_) return;
  if (out_.areas.empty()) return refuse("a link before any area line");
  ExportLink link;
  if (const char *why = readLink(text, size, link)) return refuse(why);
  takeLink(link);
}

ReadOutcome ExportParser::finish() {
  // Of these faults only the first found is reported. The missing line end is looked for first,
  // because a last line still held in carried_ was not parsed and may be the very one the later
  // checks would miss.
  if (!unusable_ && (!carried_.empty() || overlong_)) unusable("the last line has no line end: the export was cut short");
  if (!unusable_ && lineNumber_ == 0) unusable("empty");
  if (!unusable_ && !haveNode_) unusable("no node line");
  if (!unusable_ && !haveMade_) unusable("no made line");
  if (!unusable_ && !ended_) unusable("no end line: the export was cut short");
  if (unusable_) {
    // What was read before the fault is dropped, so that no caller takes part of an export for the
    // whole.
    out_.areas.clear();
    return ReadOutcome::kUnusable;
  }
  return refused_ ? ReadOutcome::kRefused : ReadOutcome::kWhole;
}

ReadOutcome readExportText(const std::string &name, const std::string &text, Export &out,
                           std::vector<std::string> &messages) {
  out.name = name;
  ExportParser parser(out, messages);
  parser.feed(text.data(), text.size());
  return parser.finish();
}

ReadOutcome readExportFile(platform::FileSystem &files, const std::string &name, Export &out,
                           std::vector<std::string> &messages) {
  out.name = name;
  const std::string shown = quoted(name);
  std::unique_ptr<platform::File> file;
  if (name != "-") {
    file = files.open(name, "rb");
    if (!file) {
      messages.push_back(shown + ": cannot be opened (" + std::strerror(errno) + "): the export is not used");
      return ReadOutcome::kUnusable;
    }
  }
  ExportParser parser(out, messages);
  // One block per thread for all the files it reads.
  thread_local std::vector<char> block(1 << 20);
  bool failed = false;
  // An export already refused is not read further: it may never end.
  while (!parser.unusable()) {
    std::size_t got = file ? file->read(block.data(), block.size()) : std::fread(block.data(), 1, block.size(), stdin);
    if (got == 0) {
      failed = file ? file->failed() : std::ferror(stdin) != 0;
      break;
    }
    parser.feed(block.data(), got);
  }
  // A read error returns before finish, which would otherwise blame an export cut short for what
  // was a failure to read.
  if (failed) {
    messages.push_back(shown + ": cannot be read to its end (" + std::strerror(errno) + "): the export is not used");
    out.areas.clear();
    return ReadOutcome::kUnusable;
  }
  return parser.finish();
}
