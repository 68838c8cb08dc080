/*
 * Classifies file names by their form alone, without opening a file, and gives the order in which
 * names are read. The suffix tests of bundles, packets and archives share one helper that ignores
 * letter case. Building and parsing an aside packet name are a pair: a change to the form one
 * writes must be made in the other too.
 */
#include "linkdb/bundle_names.h"

#include <cstring>

#include "platform/ascii.h"

namespace {

bool endsWith(const std::string &name, const char *suffix) {
  std::size_t n = std::strlen(suffix);
  // The size test must come first, since a name shorter than the suffix would make the subtraction
  // wrap.
  return name.size() >= n && ascii::equal(name.c_str() + name.size() - n, suffix);
}

bool isHexDigit(char c) {
  char l = ascii::lower(c);
  return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'f');
}

bool isDigitOrLetter(char c) {
  char l = ascii::lower(c);
  return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'z');
}

bool isWeekDay(const char *two) {
  static const char *const kDays[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
  for (const char *day : kDays)
    if (ascii::equal(two, day, 2)) return true;
  return false;
}

}  // namespace

bool isBundleName(const std::string &name) {
  if (endsWith(name, ".zip")) return true;
  // The exact length keeps the indexes used below, up to 11, inside the name.
  if (name.size() != 12 || name[8] != '.') return false;
  for (int i = 0; i < 8; i++)
    if (!isHexDigit(name[i])) return false;
  return isWeekDay(name.c_str() + 9) && isDigitOrLetter(name[11]);
}

bool isPacketName(const std::string &name) { return endsWith(name, ".pkt"); }

bool isArchiveName(const std::string &name) {
  static const char *const kArchives[] = {".zip", ".rar", ".7z", ".lha", ".lzh", ".arj", ".arc", ".cab", ".tar", ".gz"};
  if (isBundleName(name)) return true;
  for (const char *suffix : kArchives)
    if (endsWith(name, suffix)) return true;
  return false;
}

std::string asidePacketName(const std::string &path, unsigned long process, int n) {
  std::string stem = path.substr(0, path.find_last_of('.'));
  return stem + "." + std::to_string(process) + "-" + std::to_string(n) + ".pkt";
}

bool isAsidePacketName(const std::string &name, std::string &stem) {
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pkt") != 0) return false;
  std::size_t at = name.size() - 4;
  auto digitsBefore = [&name](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') start--;
    return start;
  };
  // Parsed from the end: "0000fe01.4711-0.pkt" gives at 15, n 14 and process 9, so stem becomes
  // "0000fe01".
  std::size_t n = digitsBefore(at);
  if (n == at || n == 0 || name[n - 1] != '-') return false;
  std::size_t process = digitsBefore(n - 1);
  if (process == n - 1 || process == 0 || name[process - 1] != '.') return false;
  stem = name.substr(0, process - 1);
  return !stem.empty();
}

bool scanOrderBefore(const std::string &a, const std::string &b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; i++) {
    char x = ascii::lower(a[i]), y = ascii::lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  // A name that begins the other sorts first. Names differing only in letter case fall to the byte
  // comparison, so only identical names tie.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}
