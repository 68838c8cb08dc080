// Posts a netmail as a *.MSG file with sendMsg, then adds that message to
// a board of a Hudson message base with msg2base.
//
// Usage: post_netmail <netmail directory> <Hudson base directory> [board]
// Both directories are created when missing, and so is an empty base.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "msglib/addr.h"
#include "msglib/hudson.h"
#include "msglib/message.h"
#include "msglib/sendmsg.h"

namespace {

// An empty base: msginfo.bbs holds its 406-byte record of zero counters,
// the other four files are empty.
bool ensureBase(const std::string &dir) {
  const char *const files[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"};
  for (const char *file : files) {
    std::string name = (std::filesystem::path(dir) / file).string();
    if (std::filesystem::exists(name)) continue;
    std::FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    static const unsigned char zeros[406] = {};
    bool ok = std::string(file) != "msginfo.bbs" || std::fwrite(zeros, 1, sizeof zeros, f) == sizeof zeros;
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <netmail directory> <Hudson base directory> [board]\n", argv[0]);
    return 2;
  }
  const char *netmailDir = argv[1];
  const char *baseDir = argv[2];
  long board = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1;
  if (board < 1 || board > 200) {
    std::fprintf(stderr, "the board must be from 1 to 200\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(netmailDir, ec);
  std::filesystem::create_directories(baseDir, ec);
  if (!ensureBase(baseDir)) {
    std::fprintf(stderr, "cannot create the Hudson base in %s\n", baseDir);
    return 1;
  }

  Addr from, to;
  from.set("2:463/7");
  to.set("2:463/100.3");
  std::uint16_t attr = 0, xflags = 0;
  str2attr("PL", &attr, &xflags);               // private, local
  fido___set_add_flags("DIR", &xflags, &attr);  // direct
  char *posted = sendMsg(netmailDir, "Example Sender", "Example Sysop", from, to, "Hello from the message library",
                         attr, xflags, "This netmail was posted by post_netmail.\r", "post_netmail 1.0", nullptr);
  if (!posted) {
    // Without a MSGID serial nothing is posted; the library says why.
    const char *why = fido___msgidreason();
    std::fprintf(stderr, "cannot post into %s%s%s\n", netmailDir, *why ? ": " : "", why);
    return 1;
  }
  std::string message = posted;  // the buffer belongs to sendMsg
  std::printf("posted %s from %s to %s\n", message.c_str(), static_cast<char *>(from), static_cast<char *>(to));

  int result = msg2base(message.c_str(), baseDir, static_cast<int>(board));
  if (result != kBaseAdded) {
    std::fprintf(stderr, "msg2base returned %d\n", result);
    return 1;
  }
  std::printf("added it to board %ld of the Hudson base in %s\n", board, baseDir);
  return 0;
}
