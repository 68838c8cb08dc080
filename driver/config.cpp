#include "driver/config.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "lib/str.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kPieceMax = 1023;
constexpr std::size_t kTagMax = 99;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// "%d": a number, or false when the text has no digit there.
bool scanNumber(const char *&p, int *value) {
  const char *end;
  *value = readDecimal(p, &end);
  if (end == p) return false;
  p = end;
  return true;
}

// "%d/%d": the slash must follow the first number directly. Returns the
// count of numbers read.
int scanNetNode(const char *&p, int *net, int *node) {
  if (!scanNumber(p, net)) return 0;
  if (*p != '/') return 1;
  p++;
  return scanNumber(p, node) ? 2 : 1;
}

// "%d %s %d %d/%d" over an Area value; a tag longer than kTagMax fails
// the line. Returns the count of fields read.
int scanAreaLine(const char *p, int *number, std::string *tag, int *keepDays, int *net, int *node) {
  if (!scanNumber(p, number)) return 0;
  while (isSpace(*p)) p++;
  const char *start = p;
  while (*p && !isSpace(*p)) p++;
  std::size_t len = static_cast<std::size_t>(p - start);
  if (len == 0 || len > kTagMax) return 1;
  tag->assign(start, len);
  if (!scanNumber(p, keepDays)) return 2;
  while (isSpace(*p)) p++;
  return 3 + scanNetNode(p, net, node);
}

// Cuts the keyword (its length) and the blanks after it.
const char *valueAfter(Str &line, std::size_t keywordLength) {
  line += static_cast<int>(keywordLength);
  --line;
  return line;
}

void readShift(Str &line, RunSettings &settings) {
  int width = readDecimal(valueAfter(line, 6), nullptr);
  if (width >= 1) settings.indentWidth = width;
}

// "Yes" sets the flag, "No" clears it, anything else leaves it.
void readYesNo(Str &line, std::size_t keywordLength, int &flag) {
  const char *value = valueAfter(line, keywordLength);
  if (ascii::equal(value, "Yes")) flag = 1;
  if (ascii::equal(value, "No")) flag = 0;
}

// The log's start entry waits for the end of the configuration, whose
// Charset it is written in.
void readLog(Str &line, Run &run) {
  if (run.logFile) return;
  const char *name = valueAfter(line, 4);
  std::unique_ptr<Log> log(new Log(run.files, name, 0, nullptr));
  if (log->file)
    run.logFile = std::move(log);
  else
    std::fprintf(platform::consoleErr(), "Can not open log file %s\n", name);
}

void readCharset(Str &line, RunSettings &settings) {
  std::string whole(line);
  if (!charsetNamed(valueAfter(line, 8), settings.charset))
    std::fprintf(platform::consoleErr(), "Incorrect line: %s\n", whole.c_str());
}

void readAddress(Str &line, RunSettings &settings) {
  const char *value = valueAfter(line, 8);
  const char *p = value;
  int net = 0, node = 0;
  if (scanNetNode(p, &net, &node) == 2) {
    settings.defaultRoot.net = net;
    settings.defaultRoot.node = node;
  } else {
    std::fprintf(platform::consoleErr(), "Invalid address %s\n", value);
  }
}

void readArea(Str &line, tArray<Area> &areas) {
  const char *value = valueAfter(line, 5);
  int number = 0, keepDays = 0, net = 0, node = 0;
  std::string tag;
  int fields = scanAreaLine(value, &number, &tag, &keepDays, &net, &node);
  if (fields != 3 && fields != 5) {
    std::fprintf(platform::consoleErr(), "Incorrect area line: %s\n", value);
    return;
  }
  std::unique_ptr<NetNode> root;
  if (fields == 5) root.reset(new NetNode{net, node});
  areas.add(new Area(number, tag.c_str(), keepDays, std::move(root)));
}

void readStatement(Str &line, Run &run) {
  line.clean();
  const char *text = line;
  if (!*text || *text == ';' || *text == '#') return;
  RunSettings &settings = run.settings;
  if (ascii::equal(text, "Files"))
    settings.closeAfterLoad = 1;
  else if (ascii::startsWith(text, "Shift "))
    readShift(line, settings);
  else if (ascii::startsWith(text, "PktPath "))
    settings.packetDir = valueAfter(line, 8);
  else if (ascii::startsWith(text, "KillPkt "))
    readYesNo(line, 8, settings.killPackets);
  else if (ascii::startsWith(text, "Inbound "))
    readYesNo(line, 8, settings.inbound);
  else if (ascii::startsWith(text, "Charset "))
    readCharset(line, settings);
  else if (ascii::startsWith(text, "Graph "))
    readYesNo(line, 6, settings.graph);
  else if (ascii::startsWith(text, "Loops "))
    readYesNo(line, 6, settings.loops);
  else if (ascii::startsWith(text, "Log "))
    readLog(line, run);
  else if (ascii::startsWith(text, "Address "))
    readAddress(line, settings);
  else if (ascii::startsWith(text, "Area "))
    readArea(line, run.areas);
  else
    std::fprintf(platform::consoleErr(), "Incorrect line: %s\n", text);
}

void startLog(Run &run) {
  if (!run.logFile) return;
  run.logFile->charset = run.settings.charset;
  run.logFile->start(run.files.localNow());
}

}  // namespace

void readConfig(platform::File &config, Run &run) {
  std::string piece;
  auto flush = [&piece, &run] {
    Str line(piece.c_str());
    readStatement(line, run);
    piece.clear();
  };
  char block[4096];
  for (std::size_t got; (got = config.read(block, sizeof block)) > 0;) {
    for (std::size_t i = 0; i < got; i++) {
      char c = block[i];
      if (c == 0x1A) {
        if (!piece.empty()) flush();
        startLog(run);
        return;
      }
      if (c == '\r') continue;
      piece += c;
      if (c == '\n' || piece.size() == kPieceMax) flush();
    }
  }
  if (!piece.empty()) flush();
  startLog(run);
}
