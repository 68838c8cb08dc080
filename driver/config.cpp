/*
 * Turns the text of a configuration into settings, areas and notes for later, then carries the
 * notes out. readConfigFile cuts the bytes into pieces and hands each to Reader::statement, which
 * finds the keyword in a table and calls its handler with the value alone. Handlers write plain
 * settings and areas at once, but queue console messages and log names as steps and put what a
 * check should tell into findings. Reader::finish has to follow the last statement, because zones
 * can be compared only then. applyConfig runs the steps afterwards, so a configuration can be read
 * and judged without opening a log or printing.
 */
#include "driver/config.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/str.h"
#include "linkdb/bundle.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

// Counts the line feed too: 1022 characters and their line feed fill a piece exactly.
constexpr std::size_t kPieceMax = 1023;
constexpr std::size_t kTagMax = 99;
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// "%d": a number, or false when the text has no digit there.
bool scanNumber(const char *&p, int *value) {
  const char *end;
  *value = readDecimal(p, &end);
  // Without a digit p stays where it was, so the caller can try another reading from the same
  // place, but *value has been overwritten.
  if (end == p) return false;
  p = end;
  return true;
}

// "%d/%d": the slash must follow the first number directly. Returns the
// count of numbers read; p ends behind the last one read.
int scanNetNode(const char *&p, int *net, int *node) {
  if (!scanNumber(p, net)) return 0;
  if (*p != '/') return 1;
  // The slash is remembered so that it can be given back: for "5020/x" the count is 1 and p points
  // at the slash, not behind it.
  const char *slash = p++;
  if (scanNumber(p, node)) return 2;
  p = slash;
  return 1;
}

// "[%d:]%d/%d": an address as FidoNet programs write it, its zone 0 when
// none is given. A zone outside 1 to 32767, or one not followed by
// net/node, counts as a net alone (count 1), as "%d/%d" reads it.
int scanAddress(const char *&p, int *zone, int *net, int *node) {
  *zone = 0;
  // q reads ahead while start keeps the beginning, since a number without a colon behind it is the
  // net itself and has to be read again. "2:5020/1042" gives zone 2, net 5020, node 1042 and count
  // 2; "5020/1042" gives zone 0 and the same count; "40000:1/2" gives net 40000 and count 1.
  const char *start = p, *q = p;
  int number = 0;
  if (scanNumber(q, &number) && *q == ':') {
    q++;
    if (number < 1 || number > 32767 || scanNetNode(q, net, node) != 2) {
      *net = number;
      p = q - 1;
      return 1;
    }
    *zone = number;
    p = q;
    return 2;
  }
  p = start;
  return scanNetNode(p, net, node);
}

// The fields of an Area value, "%d %s %d [%d:]%d/%d".
struct AreaFields {
  int count = 0;  // fields read; a tag longer than kTagMax ends the reading
  bool tagTooLong = false;
  int number = 0, keepDays = 0, zone = 0, net = 0, node = 0;
  std::string tag;
  const char *rest = nullptr;  // the text behind the last field read
};

// Reads field by field and stops at the first that fails, so count tells how far the line made
// sense: 3 is an area without a root, 5 one with a root, 4 a net without its node. "12 TALK 30
// 2:5020/1042" gives number 12, tag TALK, 30 days, zone 2, net 5020, node 1042 and count 5; "12
// TALK 30 2" gives 4.
AreaFields scanAreaLine(const char *p) {
  AreaFields f;
  f.rest = p;
  if (!scanNumber(p, &f.number)) return f;
  f.count = 1;
  while (isSpace(*p)) p++;
  const char *start = p;
  while (*p && !isSpace(*p)) p++;
  std::size_t len = static_cast<std::size_t>(p - start);
  f.tagTooLong = len > kTagMax;
  f.rest = p;
  // A tag of 99 characters still passes. At 100 the count stays 1 and the tag empty, so no area
  // can come of the line.
  if (len == 0 || f.tagTooLong) return f;
  f.tag.assign(start, len);
  f.count = 2;
  if (!scanNumber(p, &f.keepDays)) return f;
  f.count = 3;
  f.rest = p;
  while (isSpace(*p)) p++;
  const char *root = p;
  int read = scanAddress(p, &f.zone, &f.net, &f.node);
  f.count += read;
  // With no number behind the days, rest points at the text found there, so that a finding can
  // quote it.
  f.rest = read ? p : root;
  return f;
}

std::string yesNo(int flag) { return flag ? "Yes" : "No"; }

std::string decimal(int n) { return std::to_string(n); }

// What a net/node read from a value leaves behind it: a point, a domain
// or other text that the run drops.
std::string droppedAfterNetNode(const char *rest) {
  while (*rest == ' ') rest++;
  if (!*rest) return std::string();
  // The text is quoted to its end: ".7@fidonet" is told as a point, the domain included.
  if (*rest == '.') return "the point " + std::string(rest) + " is dropped";
  if (*rest == '@') return "the domain " + std::string(rest) + " is dropped";
  return "\"" + std::string(rest) + "\" after it is ignored";
}

// Remembers what one statement must know of earlier ones, so the lines have to be handed in in
// file order. It keeps references to the caller's settings, areas and reading, which must outlive
// it.
class Reader {
 public:
  Reader(RunSettings &settings, tArray<Area> &areas, ConfigReading &reading)
      : settings_(settings), areas_(areas), reading_(reading) {}

  void statement(Str &line, int lineNumber);
  // What can be judged only when every line is read.
  void finish();

 private:
  using Handler = void (Reader::*)(const char *value);
  struct Keyword {
    const char *name;
    Handler handler;  // null: Files, the keyword alone
  };
  // A member of the class, so that the table may name the private handlers. The order of the
  // entries does not matter, because statement compares whole words.
  static const Keyword kKeywords[];

  // A step is what a run shows. A finding alone stays silent in a run, as applyConfig does not
  // look at findings.
  void message(const std::string &text) { reading_.steps.push_back(ConfigReading::Step{false, text, line_}); }
  void find(const std::string &text) { reading_.findings.push_back(ConfigFinding{line_, text}); }
  // A later statement of a kind replaces an earlier one.
  void replaces(const char *keyword);
  void unknown(const char *text);
  void yesNoValue(const char *keyword, const char *value, bool &flag, int *lineOfYes);

  void shift(const char *value);
  void packetDir(const char *value);
  void killPkt(const char *value) { yesNoValue("KillPkt", value, settings_.killPackets, &reading_.killLine); }
  void inbound(const char *value) { yesNoValue("Inbound", value, settings_.inbound, &reading_.inboundLine); }
  void graph(const char *value) { yesNoValue("Graph", value, settings_.graph, nullptr); }
  void loops(const char *value) { yesNoValue("Loops", value, settings_.loops, &reading_.loopsLine); }
  void bundles(const char *value) { yesNoValue("Bundles", value, settings_.bundles, &reading_.bundlesLine); }
  void charset(const char *value);
  void log(const char *value);
  void address(const char *value);
  void zone(const char *value);
  void area(const char *value);
  void workDir(const char *value);
  void badPkt(const char *value);
  void alertDays(const char *value);
  void alertTo(const char *value);
  void alertNetmail(const char *value);
  void alertHudson(const char *value);
  void alertPlace(const char *keyword, AlertSettings::Place place, const std::string &directory, int board);
  void areaFindings(const AreaFields &f, const char *value);

  RunSettings &settings_;
  tArray<Area> &areas_;
  ConfigReading &reading_;
  int line_ = 0;
  std::string whole_;  // the cleaned line
  // Keyword to the line of its last accepted statement, for replaces.
  std::map<std::string, int> lastLine_;
  int zoneLine_ = 0;                        // of the Zone in effect
  int addressZone_ = 0;                     // of the Address in effect; 0: none written
  std::vector<std::pair<int, int>> rootZones_;  // line and zone of each root written with one
};

const Reader::Keyword Reader::kKeywords[] = {
    {"Files", nullptr},
    {"Shift", &Reader::shift},
    {"PktPath", &Reader::packetDir},
    {"KillPkt", &Reader::killPkt},
    {"Inbound", &Reader::inbound},
    {"Charset", &Reader::charset},
    {"Graph", &Reader::graph},
    {"Loops", &Reader::loops},
    {"Log", &Reader::log},
    {"Address", &Reader::address},
    {"Zone", &Reader::zone},
    {"Area", &Reader::area},
    {"WorkDir", &Reader::workDir},
    {"BadPkt", &Reader::badPkt},
    {"Bundles", &Reader::bundles},
    {"AlertDays", &Reader::alertDays},
    {"AlertTo", &Reader::alertTo},
    {"AlertNetmail", &Reader::alertNetmail},
    {"AlertHudson", &Reader::alertHudson},
};

// Changes line in place: the handler gets what is left of it behind the keyword. Empty lines and
// those that begin with ; or # end here without a trace.
void Reader::statement(Str &line, int lineNumber) {
  line.clean();
  const char *text = line;
  if (!*text || *text == ';' || *text == '#') return;
  line_ = lineNumber;
  // Copied before the keyword is cut, since the messages about bad lines quote the whole
  // statement.
  whole_ = text;
  for (const Keyword &k : kKeywords) {
    std::size_t length = std::strlen(k.name);
    if (!k.handler) {
      // Files must stand alone. With anything behind it the loop goes on and the line ends in
      // unknown.
      if (ascii::equal(text, k.name)) {
        settings_.closeAfterLoad = true;
        return;
      }
      continue;
    }
    // The blank behind the name is required, so a longer word that begins with a keyword does not
    // match, and a keyword without a value falls through to unknown.
    if (!ascii::equal(text, k.name, length) || text[length] != ' ') continue;
    // The keyword and the blanks after it are cut.
    line += static_cast<int>(length + 1);
    --line;
    (this->*k.handler)(line);
    return;
  }
  unknown(text);
}

void Reader::unknown(const char *text) {
  message("Incorrect line: " + whole_ + "\n");
  // The first word is looked up again to tell a keyword in the wrong form from a word that is
  // none: "Shift" alone is told to lack a value, "Files x" to have one too many.
  std::string word(text, std::strcspn(text, " "));
  for (const Keyword &k : kKeywords) {
    if (!ascii::equal(word.c_str(), k.name)) continue;
    find(k.handler ? word + " without a value: the line is ignored"
                   : word + " takes no value: the line is ignored (write " + k.name + " alone)");
    return;
  }
  if (word.compare(0, 3, kByteOrderMark) == 0)
    find("unknown keyword " + word.substr(3) + " behind the byte-order mark: the line is ignored");
  else
    find("unknown keyword " + word + ": the line is ignored");
}

void Reader::replaces(const char *keyword) {
  auto known = lastLine_.find(keyword);
  if (known != lastLine_.end())
    reading_.findings.push_back(
        ConfigFinding{known->second, std::string(keyword) + " is replaced by the one of line " + decimal(line_)});
  lastLine_[keyword] = line_;
}

// "Yes" sets the flag, "No" clears it, anything else leaves it.
void Reader::yesNoValue(const char *keyword, const char *value, bool &flag, int *lineOfYes) {
  if (ascii::equal(value, "Yes")) {
    flag = true;
  } else if (ascii::equal(value, "No")) {
    flag = false;
  } else {
    find(std::string(keyword) + " " + value + " is neither Yes nor No: it stays " + yesNo(flag));
    return;
  }
  replaces(keyword);
  // A No resets the line to 0, because the number stands for a Yes that is in effect, and the last
  // statement counts.
  if (lineOfYes) *lineOfYes = flag ? line_ : 0;
}

void Reader::shift(const char *value) {
  const char *end;
  int width = readDecimal(value, &end);
  // Both bounds are themselves allowed. A width outside them leaves the one set before, which the
  // finding names.
  if (width < kShiftMin || width > kShiftMax) {
    find("Shift " + std::string(value) + " has no effect (the width must be " + decimal(kShiftMin) + " to " +
         decimal(kShiftMax) + "): it stays " + decimal(settings_.shift));
    return;
  }
  replaces("Shift");
  settings_.shift = width;
  // Text behind the number does not spoil the value here, unlike with Zone and AlertDays: "Shift
  // 4x" sets 4 and is only noted.
  if (*end) find("Shift " + std::string(value) + " is read as " + decimal(width));
}

void Reader::packetDir(const char *value) {
  replaces("PktPath");
  settings_.packetDir = value;
  reading_.packetDirLine = line_;
}

void Reader::charset(const char *value) {
  if (charsetNamed(value, settings_.charset)) {
    replaces("Charset");
    return;
  }
  message("Incorrect line: " + whole_ + "\n");
  find("unknown Charset " + std::string(value) + " (CP437, UTF-8 or ASCII): the line is ignored");
}

// Each Log is queued and none replaces another, because only opening the files can tell which one
// becomes the log.
void Reader::log(const char *value) { reading_.steps.push_back(ConfigReading::Step{true, value, line_}); }

void Reader::address(const char *value) {
  const char *p = value;
  int zone = 0, net = 0, node = 0;
  if (scanAddress(p, &zone, &net, &node) != 2) {
    message("Invalid address " + std::string(value) + "\n");
    find("Address " + std::string(value) + " is not [zone:]net/node: the line is ignored");
    return;
  }
  replaces("Address");
  settings_.defaultRoot.net = net;
  settings_.defaultRoot.node = node;
  // Kept apart from defaultRoot for now: a Zone line further down would overrule it, so finish
  // sets the zone.
  addressZone_ = zone;
  reading_.addressGiven = true;
  reading_.addressLine = line_;
  int point = 0;
  // Formed even when p is at the end of the text, but read only after *p has proved to be a dot.
  // "2:5020/1042.7" gives point 7; a point of 0 or above 32767 is recorded as 0, the same as none.
  const char *afterDot = p + 1;
  bool hasPoint = *p == '.' && scanNumber(afterDot, &point) && point > 0 && point <= 32767;
  reading_.addressPoint = hasPoint ? point : 0;
  std::string dropped = droppedAfterNetNode(p);
  if (!dropped.empty()) find("Address " + std::string(value) + ": " + dropped + ", the address is " + decimal(net) +
                             "/" + decimal(node));
}

void Reader::zone(const char *value) {
  const char *end;
  int zone = readDecimal(value, &end);
  // The number has to reach the end of the value, so "2x" is refused rather than read as 2.
  if (end == value || *end || zone < 1 || zone > 32767) {
    find("Zone " + std::string(value) + " is not a zone number from 1 to 32767: the line is ignored");
    return;
  }
  replaces("Zone");
  reading_.zone = zone;
  zoneLine_ = line_;
}

void Reader::finish() {
  if (!zoneLine_) reading_.zone = addressZone_;
  settings_.defaultRoot.zone = reading_.zone;
  if (zoneLine_ && addressZone_ && addressZone_ != reading_.zone)
    reading_.findings.push_back(ConfigFinding{
        reading_.addressLine, "the Address's zone " + decimal(addressZone_) + " differs from Zone " +
                                  decimal(reading_.zone) + " of line " + decimal(zoneLine_) +
                                  ": the export names zone " + decimal(reading_.zone)});
  // Without a zone there is nothing to compare the roots with.
  if (!reading_.zone) return;
  for (const std::pair<int, int> &root : rootZones_)
    if (root.second != reading_.zone)
      reading_.findings.push_back(ConfigFinding{
          root.first, "the root's zone " + decimal(root.second) + " differs from the node's zone " +
                          decimal(reading_.zone) + ": the tree knows systems by net/node only"});
}

void Reader::area(const char *value) {
  AreaFields f = scanAreaLine(value);
  // Comes before the count is tested, since an ignored line needs its finding as well as its
  // message.
  areaFindings(f, value);
  if (f.count != 3 && f.count != 5) {
    message("Incorrect area line: " + std::string(value) + "\n");
    return;
  }
  std::optional<NetNode> root;
  if (f.count == 5) root = NetNode{f.net, f.node, f.zone};
  // A root written without a zone is left out, so finish does not take its 0 for a zone that
  // differs.
  if (f.count == 5 && f.zone) rootZones_.emplace_back(line_, f.zone);
  areas_.add(new Area(f.number, f.tag, f.keepDays, root));
  // Runs parallel to the areas: entry i is the line of area i, and the configuration check relies
  // on it. This holds when the array was empty before reading and as long as each added area gets
  // its line here.
  reading_.areaLines.push_back(line_);
}

void Reader::areaFindings(const AreaFields &f, const char *value) {
  const std::string area = "area " + (f.tag.empty() ? std::string(value) : f.tag);
  if (f.tagTooLong) {
    find("a tag longer than " + decimal(static_cast<int>(kTagMax)) + " characters: the line is ignored");
    return;
  }
  if (f.count != 3 && f.count != 5) {
    find("incorrect area line (number tag days [[zone:]net/node]): the line is ignored");
    return;
  }
  std::string dropped = droppedAfterNetNode(f.rest);
  // Count 3 with text left over means that no number began there. The area is still made, without
  // a root: "12 TALK 30 none" gives an area and a finding that quotes "none".
  if (f.count == 3 && !dropped.empty())
    find(area + ": \"" + std::string(f.rest + std::strspn(f.rest, " ")) +
         "\" is not [zone:]net/node: the tree grows from the Address");
  else if (!dropped.empty())
    find(area + ": in the root " + dropped + ", the root is " + decimal(f.net) + "/" + decimal(f.node));
  // Zero and negative days are told but not refused; the area is added either way.
  if (f.keepDays == 0) find(area + " keeps links 0 days: a link is forgotten by the next run, even on the same day");
  if (f.keepDays < 0) find(area + " keeps links " + decimal(f.keepDays) + " days: the area never learns a link");
}

void Reader::workDir(const char *value) {
  replaces("WorkDir");
  // Only recorded; reading goes on without entering the directory.
  reading_.workDir = value;
  reading_.workDirLine = line_;
}

void Reader::badPkt(const char *value) {
  if (ascii::equal(value, "Rename")) {
    settings_.renameBadPackets = true;
  } else if (ascii::equal(value, "Keep")) {
    settings_.renameBadPackets = false;
  } else {
    find("BadPkt " + std::string(value) + " is neither Keep nor Rename: it stays " +
         (settings_.renameBadPackets ? "Rename" : "Keep"));
    return;
  }
  replaces("BadPkt");
  reading_.badPacketLine = settings_.renameBadPackets ? line_ : 0;
}

void Reader::alertDays(const char *value) {
  const char *end;
  int days = readDecimal(value, &end);
  if (end == value || *end || days < 1 || days > kAlertDaysMax) {
    find("AlertDays " + std::string(value) + " is not a number of days from 1 to " + decimal(kAlertDaysMax) +
         ": it stays " + decimal(reading_.alerts.days));
    return;
  }
  replaces("AlertDays");
  reading_.alerts.days = days;
}

void Reader::alertTo(const char *value) {
  replaces("AlertTo");
  readAlertTo(value, reading_.alerts);
  reading_.alertToLine = line_;
}

void Reader::alertNetmail(const char *value) { alertPlace("AlertNetmail", AlertSettings::Place::kNetmail, value, 0); }

void Reader::alertHudson(const char *value) {
  // Splits at the last blank, so that the directory may hold blanks itself: "/var/my base 12"
  // gives the directory "/var/my base" and board 12.
  const char *last = std::strrchr(value, ' ');
  const char *end = nullptr;
  int board = last ? readDecimal(last + 1, &end) : 0;
  // The order of the tests matters: without a blank in the value end is still null, and the first
  // test keeps *end from being read.
  if (!last || end == last + 1 || *end || board < 1 || board > 200) {
    find("AlertHudson " + std::string(value) + " is not a directory and a board from 1 to 200: the line is ignored");
    return;
  }
  std::string directory(value, static_cast<std::size_t>(last - value));
  while (!directory.empty() && directory.back() == ' ') directory.pop_back();
  alertPlace("AlertHudson", AlertSettings::Place::kHudson, directory, board);
}

// One place takes the alerts: a later AlertNetmail or AlertHudson
// replaces an earlier one of either.
void Reader::alertPlace(const char *keyword, AlertSettings::Place place, const std::string &directory, int board) {
  // Zero means no place yet, which works because lines count from 1. The finding has to be made
  // before the earlier line number is overwritten below.
  if (reading_.alertPlaceLine)
    reading_.findings.push_back(ConfigFinding{
        reading_.alertPlaceLine, "alerts go to the " + std::string(keyword) + " of line " + decimal(line_) + ", not here"});
  reading_.alerts.place = place;
  reading_.alerts.directory = directory;
  reading_.alerts.board = board;
  reading_.alertPlaceLine = line_;
}

// Whether anything but blanks, line ends and Control-Z follows: the n
// bytes at rest, then the rest of the file.
bool moreText(platform::File &config, const char *rest, std::size_t n) {
  char next[4096];
  // The first round looks at what the caller's block still holds, later rounds at fresh blocks.
  // This uses up the file, so reading cannot go on from the Control-Z afterwards.
  for (;;) {
    for (std::size_t i = 0; i < n; i++)
      if (!isSpace(rest[i]) && rest[i] != 0x1A) return true;
    n = config.read(next, sizeof next);
    if (n == 0) return false;
    rest = next;
  }
}

}  // namespace

// An empty list of areas gives false, since no area then lacks a root.
bool ConfigReading::inboundWithoutAddress(const RunSettings &settings, const tArray<Area> &areas) const {
  if (!settings.inbound || addressGiven) return false;
  for (int i = 0; i < areas.count; i++)
    if (!areas[i]->root) return true;
  return false;
}

ConfigReading readConfigFile(platform::File &config, RunSettings &settings, tArray<Area> &areas) {
  ConfigReading reading;
  Reader reader(settings, areas, reading);
  std::string piece;
  int line = 1, pieceLine = 1;
  auto flush = [&] {
    // The mark is told but not removed, so it sticks to the first word of the file.
    if (pieceLine == 1 && piece.compare(0, 3, kByteOrderMark) == 0)
      reading.findings.push_back(ConfigFinding{
          1, "a UTF-8 byte-order mark begins the file: the run reads it as part of the first line"});
    // Taken as a C string, which is why the statement ends at a NUL byte although piece holds the
    // bytes behind it.
    Str text(piece.c_str());
    reader.statement(text, pieceLine);
    piece.clear();
    pieceLine = line;
  };
  char block[4096];
  // A piece cut at kPieceMax whose line end comes next was the whole line.
  bool cut = false;
  bool nulInLine = false;
  for (std::size_t got; (got = config.read(block, sizeof block)) > 0;) {
    for (std::size_t i = 0; i < got; i++) {
      char c = block[i];
      if (c == 0x1A) {
        if (!piece.empty()) flush();
        if (moreText(config, block + i + 1, got - i - 1))
          reading.findings.push_back(
              ConfigFinding{line, "a Control-Z (0x1A) ends the file here: the lines after it are not read"});
        reader.finish();
        return reading;
      }
      // Stands before the test of cut, so that CR LF directly behind 1023 characters does not
      // count as the rest of an overlong line.
      if (c == '\r') continue;
      if (cut && c != '\n')
        reading.findings.push_back(ConfigFinding{
            line, "a line longer than " + decimal(static_cast<int>(kPieceMax)) +
                      " characters: the rest is read as a line of its own"});
      cut = false;
      // One finding is enough for a line, however many NUL bytes it holds.
      if (c == '\0' && !nulInLine) {
        reading.findings.push_back(ConfigFinding{line, "a NUL byte in the line: the rest of the line is not read"});
        nulInLine = true;
      }
      piece += c;
      if (c == '\n') {
        line++;
        nulInLine = false;
        flush();
      } else if (piece.size() == kPieceMax) {
        // line is not raised here, so the rest is handed in under the same line number.
        cut = true;
        flush();
      }
    }
  }
  // The last line may lack its line feed.
  if (!piece.empty()) flush();
  reader.finish();
  return reading;
}

void applyConfig(const ConfigReading &reading, Run &run) {
  for (const ConfigReading::Step &step : reading.steps) {
    if (!step.log) {
      // fputs prints the text as it stands; it quotes the configuration and may hold a percent
      // sign.
      std::fputs(step.text.c_str(), platform::consoleErr());
      continue;
    }
    // Once a log is open, further Log steps are passed over while messages are still printed. A
    // file that does not open is told on standard error, and the next Log gets its turn.
    if (run.logFile) continue;
    // The log's start entry waits for the end of the configuration, whose
    // Charset it is written in.
    std::unique_ptr<Log> log(new Log(run.files, step.text.c_str(), 0, nullptr));
    if (log->file)
      run.logFile = std::move(log);
    else
      std::fprintf(platform::consoleErr(), "Can not open log file %s\n", step.text.c_str());
  }
  if (run.logFile) {
    run.logFile->charset = run.settings.charset;
    run.logFile->start(run.files.localNow());
  }
  // A build without an archive library reads the packet files alone.
  if (run.settings.bundles && !Bundle::supported()) {
    run.complain(true, "%s\n", Bundle::kNotSupported);
    // Cleared in the settings themselves, so that later code finds bundles off without asking for
    // the library again.
    run.settings.bundles = false;
  }
}

void readConfig(platform::File &config, Run &run) {
  ConfigReading reading = readConfigFile(config, run.settings, run.areas);
  applyConfig(reading, run);
}
