// The helper program of the tests that need more than one process (see
// child.h). Each command does one thing and tells by its exit status:
//   poster serials TIME COUNT FILE STATE GOFILE
//                                   pins the clock to TIME, names STATE as
//                                   the MSGID serial state file, writes
//                                   FILE.ready, waits for GOFILE, then
//                                   writes COUNT MSGID serials to FILE,
//                                   one a line; 0 when every serial was
//                                   given
//   poster fill MSGDIR BASEDIR TAG COUNT STATE GOFILE
//                                   names STATE as the MSGID serial state
//                                   file, waits for GOFILE, then posts
//                                   COUNT netmails into MSGDIR with sendMsg
//                                   and adds each to the Hudson base in
//                                   BASEDIR; 0 when every call succeeded
//   poster add MSGFILE BASEDIR      exits with msg2base's result for board 1
//   poster trylock FILE             0 when FILE could be locked at once,
//                                   1 when another holds its lock
//   poster as UID GID COMMAND ...   (POSIX, run as root) becomes user UID
//                                   of group GID alone, then does COMMAND
// A STATE of "-" names no state file: the shared directory keeps it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "msglib/hudson.h"
#include "msglib/sendmsg.h"
#include "platform/platform.h"
#include "tests/support/file_systems.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <unistd.h>
#endif

namespace {

// The cross build's std::this_thread::sleep_for returns at once. Long
// enough that many posters waiting at once keep Wine's server free for
// the others starting.
void pause() {
#ifdef _WIN32
  Sleep(10);
#else
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
}

bool exists(const char *name) {
  std::FILE *f = std::fopen(name, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Waits until the named file exists; false after a minute.
bool waitFor(const char *name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exists(name)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pause();
  }
  return true;
}

bool touch(const std::string &name) {
  std::FILE *f = std::fopen(name.c_str(), "wb");
  return f && std::fclose(f) == 0;
}

// The file appears whole: written under another name, then renamed.
int serials(const char *time, long count, const char *file, const char *state, const char *goFile) {
  const std::time_t t = static_cast<std::time_t>(std::strtoll(time, nullptr, 10));
  etest::PinnedLibraryClock clock(t);
  fido___msgidstate(std::string(state) == "-" ? nullptr : state);
  if (!touch(std::string(file) + ".ready")) return 2;
  if (!waitFor(goFile)) return 3;
  const std::string part = std::string(file) + ".part";
  std::FILE *out = std::fopen(part.c_str(), "wb");
  if (!out) return 2;
  int failures = 0;
  for (; count > 0; count--) {
    std::uint32_t serial = fido___msgid();
    if (!serial) failures++;
    std::fprintf(out, "%08lx\n", static_cast<unsigned long>(serial));
  }
  if (std::fclose(out) != 0 || std::rename(part.c_str(), file) != 0) return 2;
  return failures == 0 ? 0 : 1;
}

// The subject names the message; its text says so at its start and end,
// between them a filler that makes texts of one to three blocks.
int fill(const char *msgDir, const char *baseDir, const std::string &tag, long count, const char *state,
         const char *goFile) {
  fido___msgidstate(state);
  if (!waitFor(goFile)) return 3;
  Addr orig, dest;
  orig.set("2:463/7");
  dest.set("2:463/100");
  int failures = 0;
  for (long i = 0; i < count; i++) {
    std::string subject = tag + " " + std::to_string(i);
    std::string text = "Body of " + subject + "\r" + std::string(static_cast<std::size_t>(i * 97 % 700), 'a' + i % 26) +
                       "\rEnd of " + subject + "\r";
    char *path = sendMsg(msgDir, ("Poster " + tag).c_str(), "Sysop", orig, dest, subject.c_str(), kAttrLocal, 0,
                         text.c_str(), nullptr, nullptr);
    if (!path) {
      std::fprintf(stderr, "sendMsg failed for %s\n", subject.c_str());
      failures++;
      continue;
    }
    int result = msg2base(path, baseDir, 1 + static_cast<int>(i % 3));
    if (result != kBaseAdded) {
      std::fprintf(stderr, "msg2base gave %d for %s\n", result, subject.c_str());
      failures++;
    }
  }
  return failures == 0 ? 0 : 1;
}

int tryLock(const char *file) {
  platform::FileLock lock;
  return lock.tryLock(file) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string command = argc > 1 ? argv[1] : "";
#ifndef _WIN32
  if (command == "as" && argc > 4) {
    const gid_t group = static_cast<gid_t>(std::strtoul(argv[3], nullptr, 10));
    if (setgroups(1, &group) != 0 || setgid(group) != 0 ||
        setuid(static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10))) != 0)
      return 4;
    argv += 3;
    argc -= 3;
    command = argv[1];
  }
#endif
  if (command == "serials" && argc == 7)
    return serials(argv[2], std::strtol(argv[3], nullptr, 10), argv[4], argv[5], argv[6]);
  if (command == "fill" && argc == 8)
    return fill(argv[2], argv[3], argv[4], std::strtol(argv[5], nullptr, 10), argv[6], argv[7]);
  if (command == "add" && argc == 4) return msg2base(argv[2], argv[3], 1);
  if (command == "trylock" && argc == 3) return tryLock(argv[2]);
  std::fprintf(stderr, "poster: unknown command\n");
  return 100;
}
