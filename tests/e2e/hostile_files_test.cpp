// Special files where etrail expects ordinary ones: a FIFO or a link to
// /dev/zero in the place of a database, a packet or the configuration.
// Each is refused at once; the run neither blocks nor reads forever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/crash/child_process.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;  // -1: still running after the time allowed, then killed
  std::string err;
};

// Runs etrail from node and gives it a few seconds: a run of this size
// takes milliseconds.
Outcome runBounded(const etest::TempDir &node, const etest::TempDir &scratch) {
  std::string errFile = scratch / "err";
  pid_t pid = etest::startChild({node / "etrail", {}, scratch.path(), "", errFile, -1});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return Outcome{-1, etest::readFile(errFile)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -2, etest::readFile(errFile)};
}

enum class Kind { kFifo, kZeroLink };

void makeSpecial(const std::string &name, Kind kind) {
  if (kind == Kind::kFifo)
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  else
    fs::create_symlink("/dev/zero", name);
}

TEST(HostileFiles, SpecialFilesAreRefusedAtOnce) {
  const struct {
    const char *name;
    const char *special;  // the file made special, in the node directory
    Kind kind;
    int status;
    const char *err;  // null: not compared
  } cases[] = {
      {"database a FIFO", "1.lkd", Kind::kFifo, 4, "Can not open file 1.lkd\n"},
      {"database a link to /dev/zero", "1.lkd", Kind::kZeroLink, 4, "Can not open file 1.lkd\n"},
      {"packet a FIFO", "in/a.pkt", Kind::kFifo, 0, ""},
      {"packet a link to /dev/zero", "in/a.pkt", Kind::kZeroLink, 0, ""},
      {"configuration a FIFO", "etrail.cfg", Kind::kFifo, 1, nullptr},
  };
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::TempDir node, scratch;
    fs::copy_file(ETRAIL_BINARY, node / "etrail");
    fs::permissions(node / "etrail", fs::perms::owner_all);
    fs::create_directory(node / "in");
    if (std::string(c.special) != "etrail.cfg")
      etest::writeFile(node / "etrail.cfg", "Address 100/1\nPktPath in\nKillPkt Yes\nArea 1 MY.ECHO 30\n");
    etest::writeFile(node / "in/b.pkt", packet.bytes());
    makeSpecial(node / c.special, c.kind);

    Outcome r = runBounded(node, scratch);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(fs::is_symlink(node / c.special) || fs::is_fifo(node / c.special)) << "left in place";
    if (c.status == 0) {
      EXPECT_EQ(etest::readFile(node / "1.lkd"), etest::linkBytes(100, 1, 100, 2, etest::todayDayNumber()));
      EXPECT_FALSE(fs::exists(node / "in/b.pkt")) << "the ordinary packet was read and deleted";
    }
  }
}

}  // namespace
