/*
 * Gives the tests files, environment, clock and byte strings that come out the same on each run.
 * Scratch names join the process id with a running number, so parallel test processes keep apart.
 * Whole files are read and written in binary, and failures to open them are thrown as exceptions,
 * so a test stops there instead of comparing wrong bytes. Working directory, environment and time
 * zone belong to the whole process, so a change to them reaches all code that runs after it.
 */
#include "tests/support/test_support.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#ifdef _WIN32
#include <sys/utime.h>
#include <windows.h>
#else
#include <utime.h>
#endif

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace etest {

TempDir::TempDir() {
  static std::atomic<int> serial{0};
  for (;;) {
    fs::path p =
        fs::temp_directory_path() / ("etrail-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::error_code ec;
    // False without an error means that the name already exists, perhaps left by an earlier
    // process with the same id; the loop then tries the next number.
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
    if (ec) throw std::runtime_error("cannot create " + p.string());
  }
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string &name) const {
#ifdef _WIN32
  return path_ + "\\" + name;
#else
  return path_ + "/" + name;
#endif
}

std::FILE *scratchFile() {
  static TempDir dir;
  static std::atomic<int> serial{0};
  std::string name = dir / ("scratch-" + std::to_string(serial++));
  return std::fopen(name.c_str(), "w+b");
}

std::string readFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream out;
  // For an empty file this inserts nothing and sets out's failbit, yet str() still gives the empty
  // string.
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string &name, const std::string &bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + name);
  out << bytes;
}

std::string textMode(const std::string &text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
#else
  return text;
#endif
}

std::map<std::string, std::string> nodeFiles(const std::string &node) {
  std::map<std::string, std::string> found;
  for (const std::filesystem::directory_entry &entry : std::filesystem::recursive_directory_iterator(node))
    if (entry.is_regular_file())
      found[entry.path().lexically_relative(node).generic_string()] = readFile(entry.path().string());
  auto lock = found.find("etrail.bsy");
  // A lock file with bytes in it stays in the map, so a comparison shows it.
  if (lock != found.end() && lock->second.empty()) found.erase(lock);
  return found;
}

bool fileExists(const std::string &name) { return fs::exists(name); }

void setModified(const std::string &name, std::time_t when) {
#ifdef _WIN32
  struct _utimbuf times {when, when};
  bool done = _utime(name.c_str(), &times) == 0;
#else
  struct utimbuf times {when, when};
  bool done = utime(name.c_str(), &times) == 0;
#endif
  if (!done) throw std::runtime_error("cannot set the time of " + name);
}

void useUtcLocalTime() {
#ifdef _WIN32
  _putenv_s("TZ", "UTC0");
  _tzset();
#else
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the new TZ.
  tzset();
#endif
}

void setEnvironment(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
  SetEnvironmentVariableA(name, value);
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
  const char *old = std::getenv(name);
  // Tells a variable that was unset from one set to an empty value; the old text is copied before
  // the change, which may invalidate getenv's pointer.
  had_ = old != nullptr;
  if (old) old_ = old;
  setEnvironment(name, value);
}

ScopedEnv::~ScopedEnv() { setEnvironment(name_.c_str(), had_ ? old_.c_str() : nullptr); }

void descendTo(std::string &here, std::size_t length) {
  while (here.size() < length) {
    // Each step adds the name and a slash. With 151 to go, a name of 100 leaves 50, and one of 49
    // then ends exactly at length.
    std::string part(length - here.size() > 150 ? 100 : length - here.size() - 1, 'd');
    fs::create_directory(part);
    fs::current_path(part);
    here += "/" + part;
  }
}

std::string currentDirectory() { return fs::current_path().string(); }

unsigned todayDayNumber() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // Days from 1970-01-01 of a civil date (proleptic Gregorian).
  int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  // Years are counted from March, so a leap day comes last: 1970-01-01 falls in year 1969, with
  // era 4, yoe 369, doy 306 and doe 135080, which makes days 0.
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = static_cast<long>(era) * 146097 + doe - 719468;
  // 1970-01-01 is Julian Day 2440588.
  return static_cast<unsigned>(days + 2440587);
}

std::string maskLogDates(const std::string &log) {
  std::string out = log;
  // A mark with fewer than 19 characters after it is left as it stands.
  for (std::size_t at = out.find("\xFE "); at != std::string::npos; at = out.find("\xFE ", at + 1))
    if (at + 2 + 19 <= out.size()) out.replace(at + 2, 19, "<date>");
  return out;
}

std::string linkBytes(int toNet, int toNode, int fromNet, int fromNode, unsigned lastSeen) {
  std::string out;
  // Low byte first: 5020 (0x139C) gives 9C 13, and -3 gives FD FF.
  for (int v : {toNet, toNode, fromNet, fromNode}) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((lastSeen >> shift) & 0xFF);
  return out;
}

}  // namespace etest
