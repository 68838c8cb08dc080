#include "driver/config.h"

#include <cstring>
#include <string>

#include "driver/settings.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kPieceMax = 1023;
constexpr std::size_t kTagMax = 99;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

bool startsIgnoringCase(const char *text, const char *prefix) {
  for (; *prefix; text++, prefix++)
    if (!*text || lower(*text) != lower(*prefix)) return false;
  return true;
}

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

void readShift(Str &line) {
  int width = readDecimal(valueAfter(line, 6), nullptr);
  if (width >= 1) indentWidth = width;
}

void readKillPkt(Str &line) {
  const char *value = valueAfter(line, 8);
  if (equalsIgnoringCase(value, "Yes")) killPackets = 1;
  if (equalsIgnoringCase(value, "No")) killPackets = 0;
}

void readLog(Str &line) {
  if (logFile) return;
  Log *log = new Log(valueAfter(line, 4), 1, nullptr);
  if (log->file)
    logFile = log;
  else
    delete log;
}

void readAddress(Str &line) {
  const char *value = valueAfter(line, 8);
  const char *p = value;
  int net = 0, node = 0;
  if (scanNetNode(p, &net, &node) == 2) {
    defaultRoot.net = net;
    defaultRoot.node = node;
  } else {
    std::fprintf(platform::consoleErr(), "Invalid address %s\n", value);
  }
}

void readArea(Str &line) {
  const char *value = valueAfter(line, 5);
  int number = 0, keepDays = 0, net = 0, node = 0;
  std::string tag;
  int fields = scanAreaLine(value, &number, &tag, &keepDays, &net, &node);
  if (fields != 3 && fields != 5) {
    std::fprintf(platform::consoleErr(), "Incorrect area line: %s\n", value);
    return;
  }
  Node *root = nullptr;
  if (fields == 5) {
    root = new Node;
    root->net = net;
    root->node = node;
  }
  areas.add(new Area(number, tag.c_str(), keepDays, root));
}

void readStatement(Str &line) {
  line.clean();
  const char *text = line;
  if (!*text || *text == ';' || *text == '#') return;
  if (equalsIgnoringCase(text, "Files"))
    closeAfterLoad = 1;
  else if (startsIgnoringCase(text, "Shift "))
    readShift(line);
  else if (startsIgnoringCase(text, "PktPath "))
    packetDir = valueAfter(line, 8);
  else if (startsIgnoringCase(text, "KillPkt "))
    readKillPkt(line);
  else if (startsIgnoringCase(text, "Log "))
    readLog(line);
  else if (startsIgnoringCase(text, "Address "))
    readAddress(line);
  else if (startsIgnoringCase(text, "Area "))
    readArea(line);
  else
    std::fprintf(platform::consoleErr(), "Incorrect line: %s\n", text);
}

}  // namespace

void readConfig(std::FILE *config) {
  std::string piece;
  auto flush = [&piece] {
    Str line(piece.c_str());
    readStatement(line);
    piece.clear();
  };
  int c;
  while ((c = std::fgetc(config)) != EOF && c != 0x1A) {
    if (c == '\r') continue;
    piece += static_cast<char>(c);
    if (c == '\n' || piece.size() == kPieceMax) flush();
  }
  if (!piece.empty()) flush();
}
