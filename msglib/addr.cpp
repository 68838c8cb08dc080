#include "msglib/addr.h"

#include <cstdio>

#include "lib/filename.h"
#include "lib/str.h"
#include "platform/platform.h"

namespace {

constexpr int kTextSize = 40;
constexpr int kMaxDigitRun = 39;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at p into the low 16 bits of its value. False when
// there is no digit or the run is longer than an address field can hold.
bool readRun(const char *&p, std::uint16_t &value) {
  const char *start = p;
  unsigned long v = 0;
  while (isDigit(*p)) {
    v = (v * 10 + static_cast<unsigned long>(*p - '0')) & 0xFFFFu;
    p++;
  }
  long length = p - start;
  if (length == 0 || length > kMaxDigitRun) return false;
  value = static_cast<std::uint16_t>(v);
  return true;
}

// Parses up to four runs separated by ':', '/' and '.'; returns how many
// were read, or 0 when a run is too long.
int readRuns(const char *p, std::uint16_t runs[4]) {
  static const char kSeparators[3] = {':', '/', '.'};
  int count = 0;
  for (;;) {
    const char *before = p;
    if (!readRun(p, runs[count])) return p - before > kMaxDigitRun ? 0 : count;
    count++;
    if (count == 4 || *p != kSeparators[count - 1]) return count;
    p++;
  }
}

// Leading decimal number of a file name; false without a leading digit or
// when the number does not fit in 32 bits.
bool leadingNumber(const char *name, std::uint32_t &number) {
  if (!isDigit(*name)) return false;
  std::uint64_t v = 0;
  for (; isDigit(*name); name++) {
    v = v * 10 + static_cast<std::uint64_t>(*name - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  number = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

Addr::Addr() : text(nullptr) { set(0, 0, 0); }

Addr::Addr(const Addr &other) : zone(other.zone), net(other.net), node(other.node), point(other.point), text(nullptr) {}

Addr::~Addr() { destroy(); }

void Addr::set(unsigned long z, unsigned long n, unsigned long f, unsigned long p) {
  destroy();
  zone = static_cast<std::uint16_t>(z & 0xFFFFu);
  net = static_cast<std::uint16_t>(n & 0xFFFFu);
  node = static_cast<std::uint16_t>(f & 0xFFFFu);
  point = static_cast<std::uint16_t>(p & 0xFFFFu);
}

void Addr::set(const char *s) {
  destroy();
  zone = net = node = point = 0;
  if (!s) return;
  while (isSpace(*s)) s++;
  std::uint16_t runs[4] = {0, 0, 0, 0};
  int count = readRuns(s, runs);
  if (count < 3) return;
  zone = runs[0];
  net = runs[1];
  node = runs[2];
  point = count == 4 ? runs[3] : 0;
}

void Addr::destroy() {
  delete[] text;
  text = nullptr;
}

Addr &Addr::operator=(const Addr &other) {
  if (this == &other) return *this;
  destroy();
  zone = other.zone;
  net = other.net;
  node = other.node;
  point = other.point;
  return *this;
}

Addr::operator char *() {
  if (!text) text = newStr(kTextSize);
  if (!text) return nullptr;
  if (point)
    std::snprintf(text, kTextSize + 1, "%hu:%hu/%hu.%hu", zone, net, node, point);
  else
    std::snprintf(text, kTextSize + 1, "%hu:%hu/%hu", zone, net, node);
  return text;
}

std::int32_t fido___maxmsgin(const char *dir) {
  cDir guard(dir);
  if (!guard.valid()) return -1;
  std::uint32_t highest = 0;
  platform::DirSearch search;
  for (bool found = search.first("*.msg", platform::kArchiveAttribute); found; found = search.next()) {
    std::uint32_t number = 0;
    if (leadingNumber(search.name(), number) && number > highest) highest = number;
  }
  return static_cast<std::int32_t>(highest);
}
