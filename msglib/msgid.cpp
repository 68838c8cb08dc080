// fido___msgid: MSGID serials taken from a state file that the processes
// of every user posting from the node share.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msglib/addr.h"
#include "msglib/internal.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace {

// The state file that fido___msgidstate named, and the directory that
// fido___msgiddir named; "" for none.
std::string stateFile;
std::string stateDir;

// Why this thread's last fido___msgid gave no serial.
thread_local std::string noSerialReason;

// Capitals give -1 as well: serialState writes lower case, so a state holding "A" is refused, not
// guessed at.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The shared directory: the caller's, the environment's, the system's.
std::string sharedDir() {
  if (!stateDir.empty()) return stateDir;
  const char *named = std::getenv(msglib::kSerialDirVariable);
  return named && *named ? named : platform::sharedStateDir();
}

// The state file to take the serial from, and whether it is the shared
// directory's; false, the reason said, when there is none to trust.
bool stateFileName(std::string &name, bool &shared) {
  shared = stateFile.empty();
  if (!shared) {
    name = stateFile;
    return true;
  }
  const std::string dir = sharedDir();
  switch (dir.empty() ? platform::StateDir::kMissing : platform::stateDirKind(dir)) {
    case platform::StateDir::kSound:
      name = dir + platform::kDirSeparator + msglib::kSerialStateName;
      return true;
    case platform::StateDir::kMissing:
      noSerialReason = "the shared MSGID state directory " + (dir.empty() ? std::string("(none)") : dir) +
                       " does not exist";
      return false;
    case platform::StateDir::kNotADirectory:
      noSerialReason = "the shared MSGID state directory " + dir + " is not a directory";
      return false;
    case platform::StateDir::kOthersMayWrite:
      noSerialReason = "any user may write the shared MSGID state directory " + dir + ", so serials could repeat";
      return false;
  }
  return false;
}

// The last serial of the user's own state file of earlier versions, so
// that a new shared file keeps its lead over the clock; 0 when there is
// none to read.
std::uint32_t usersEarlierSerial() {
  const std::string dir = platform::userStateDir();
  if (dir.empty()) return 0;
  std::FILE *f = platform::openRegular((dir + platform::kDirSeparator + msglib::kSerialStateName).c_str(), "rb");
  if (!f) return 0;
  char text[16];
  const std::size_t n = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  std::uint32_t last = 0;
  return msglib::readSerialState(std::string(text, n), last) ? last : 0;
}

}  // namespace

namespace msglib {

// Works modulo the count mask: lead is how far the next serial runs ahead of the clock. With
// last's count at 500 and the clock at 500, next is 501 and lead 1. With the clock at 900 the
// difference wraps to a huge lead, and the clock is taken. A lead of exactly kSerialMaxLead gives
// 0, so the count waits for the clock.
std::uint32_t serialAfter(std::uint32_t last, std::time_t now) {
  const std::uint32_t clock = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) & kSerialCountMask);
  if (!last) return kSerialBand | clock;
  const std::uint32_t next = (last + 1u) & kSerialCountMask;
  const std::uint32_t lead = (next - clock) & kSerialCountMask;
  if (lead == kSerialMaxLead) return 0;
  return kSerialBand | (lead < kSerialMaxLead ? next : clock);
}

bool readSerialState(const std::string &content, std::uint32_t &last) {
  last = 0;
  if (content.empty()) return true;
  if (content.size() != 9 || content[8] != '\n') return false;
  for (int i = 0; i < 8; i++) {
    const int digit = hexDigit(content[static_cast<std::size_t>(i)]);
    if (digit < 0) return false;
    // Eight digits of four bits fill the 32 bits exactly: "0000001f" ends as 1 << 4 | 15 = 31.
    last = last << 4 | static_cast<std::uint32_t>(digit);
  }
  return (last & kSerialBand) == kSerialBand;
}

std::string serialState(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx\n", static_cast<unsigned long>(serial));
  return text;
}

}  // namespace msglib

void fido___msgidstate(const char *name) { stateFile = name ? name : ""; }

void fido___msgiddir(const char *dir) { stateDir = dir ? dir : ""; }

const char *fido___msgidreason() { return noSerialReason.c_str(); }

std::uint32_t fido___msgid() {
  noSerialReason.clear();
  std::string name;
  bool shared = false;
  if (!stateFileName(name, shared)) return 0;
  std::uint32_t serial = 0;
  std::string why;
  errno = 0;
  const bool written = platform::updateStateFile(
      name,
      [&](std::string &content) {
        std::uint32_t last = 0;
        if (!msglib::readSerialState(content, last)) {
          why = name + " does not hold a MSGID serial";
          return false;
        }
        if (!last && shared) last = usersEarlierSerial();
        serial = msglib::serialAfter(last, platform::clockFiles().now());
        if (!serial) {
          why = "the MSGID count is as far ahead of the clock as it may run";
          return false;
        }
        content = msglib::serialState(serial);
        return true;
      },
      shared);
  if (written) return serial;
  if (why.empty()) {
    const int error = errno;
    why = name + " cannot be opened, locked, read or written" + (error ? std::string(": ") + std::strerror(error) : "");
  }
  noSerialReason = why;
  return 0;
}
