// fido___msgid: MSGID serials taken from a state file that every process
// of the user shares.
#include <cstdio>
#include <string>

#include "msglib/addr.h"
#include "msglib/internal.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace {

// The state file that fido___msgidstate named; "" for the user's own.
std::string stateFile;

// Capitals give -1 as well: serialState writes lower case, so a state holding "A" is refused, not
// guessed at.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string stateFileName() {
  if (!stateFile.empty()) return stateFile;
  const std::string dir = platform::userStateDir();
  return dir.empty() ? "" : dir + platform::kDirSeparator + msglib::kSerialStateName;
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

std::uint32_t fido___msgid() {
  const std::string name = stateFileName();
  if (name.empty()) return 0;
  std::uint32_t serial = 0;
  // Returning false offers no new content, so an unreadable state is never overwritten here.
  const bool written = platform::updateStateFile(name, [&serial](std::string &content) {
    std::uint32_t last = 0;
    if (!msglib::readSerialState(content, last)) return false;
    serial = msglib::serialAfter(last, platform::clockFiles().now());
    if (!serial) return false;
    content = msglib::serialState(serial);
    return true;
  });
  // serial is already set when the write fails; giving it out unrecorded could hand the same
  // number to the next caller.
  return written ? serial : 0;
}
