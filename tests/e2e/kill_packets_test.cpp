// KillPkt against a tosser that renames new packets to the names of the
// packets being deleted while the runs delete them: no packet that a run
// did not read is ever lost. A few seconds; with
// ETRAIL_LONG_TESTS set, half a minute.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/crash/child_process.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNames = 64;

// Packet id's one message: PATH from a system of its own to 100/1.
int netOf(int id) { return 10 + id / 30000; }
int nodeOf(int id) { return 1 + id % 30000; }

std::string packetFor(int id) {
  etest::PacketWriter w;
  w.addEcho("ONE", {std::to_string(netOf(id)) + "/" + std::to_string(nodeOf(id)) + " 100/1"});
  return w.bytes();
}

// The tosser: keeps still while a run reads, and when the run begins to
// delete (a packet is deleted) puts a new packet in the place of every
// name at once, from the last name back, so that it meets the run's
// deletions, which go forward, in the middle. It swaps each new packet in
// (RENAME_EXCHANGE), so that it knows which packet it displaced: that one
// it removes itself, read or not, and it is not counted as lost.
class Tosser {
 public:
  explicit Tosser(std::string inbound) : inbound_(std::move(inbound)) {}

  void run() {
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, inbound_.c_str(), IN_DELETE), 0);
    std::vector<std::string> fresh(kNames);
    while (!stop) {
      for (int k = 0; k < kNames; k++) fresh[k] = prepare(k);
      if (waitForADeletedPacket(watch)) {
        for (int k = kNames - 1; k >= 0; k--) swapIn(fresh[k], inbound_ + "/" + std::to_string(k) + ".pkt");
      } else {
        for (int k = 0; k < kNames; k++) swapIn(fresh[k], inbound_ + "/" + std::to_string(k) + ".pkt");
      }
    }
    close(watch);
  }

  std::atomic<bool> stop{false};
  int written = 0;
  std::set<int> displaced;

 private:
  std::string prepare(int k) {
    std::string name = inbound_ + "/new-" + std::to_string(k) + ".tmp";
    etest::writeFile(name, packetFor(written));
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) idOfInode_[st.st_ino] = written;
    written++;
    return name;
  }

  void swapIn(const std::string &fresh, const std::string &target) {
    for (;;) {
      if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat old {};
        if (stat(fresh.c_str(), &old) == 0) displaced.insert(idOfInode_[old.st_ino]);
        fs::remove(fresh);
        return;
      }
      if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    }
  }

  // True when a packet was deleted within a while; the events that
  // follow it are passed over.
  bool waitForADeletedPacket(int watch) {
    pollfd wait{watch, POLLIN, 0};
    bool deleted = false;
    for (int rounds = 0; !deleted && rounds < 20 && !stop; rounds++) {
      if (poll(&wait, 1, 10) <= 0) continue;
      alignas(inotify_event) char events[4096];
      ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const inotify_event *e = reinterpret_cast<const inotify_event *>(events + at);
        std::string name = e->len ? e->name : "";
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pkt") == 0) deleted = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return deleted;
  }

  std::string inbound_;
  std::map<ino_t, int> idOfInode_;
};

TEST(KillPackets, NoPacketRenamedToANameBeingDeletedIsLost) {
  etest::TempDir node, scratch;
  fs::copy_file(ETRAIL_BINARY, node / "etrail");
  fs::permissions(node / "etrail", fs::perms::owner_all);
  etest::writeFile(node / "etrail.cfg", "Address 100/1\nPktPath in\nKillPkt Yes\nArea 1 ONE 365\n");
  fs::create_directory(node / "in");
  etest::writeFile(node / "in/a", "");
  etest::writeFile(node / "in/b", "");
  if (renameat2(AT_FDCWD, (node / "in/a").c_str(), AT_FDCWD, (node / "in/b").c_str(), RENAME_EXCHANGE) != 0)
    GTEST_SKIP() << "this file system swaps no files (RENAME_EXCHANGE)";
  fs::remove(node / "in/a");
  fs::remove(node / "in/b");
  auto runOnce = [&] {
    return etest::runChild({node / "etrail", {"-q", "/N"}, scratch.path(), "", "", -1}, scratch.path());
  };

  const auto length = std::chrono::seconds(std::getenv("ETRAIL_LONG_TESTS") ? 30 : 3);
  Tosser tosser(node / "in");
  std::thread writer([&tosser] { tosser.run(); });
  int runs = 0;
  // At least ten runs however slow they are (under valgrind, say).
  for (auto end = std::chrono::steady_clock::now() + length; runs < 10 || std::chrono::steady_clock::now() < end;
       runs++) {
    etest::ChildResult r = runOnce();
    EXPECT_EQ(r.status, 0) << r.err;
  }
  tosser.stop = true;
  writer.join();
  etest::ChildResult last = runOnce();
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(fs::is_empty(node / "in")) << "every packet left was read by the last run";

  std::set<std::string> stored;
  std::string database = etest::readFile(node / "1.lkd");
  for (std::size_t at = 0; at + 12 <= database.size(); at += 12) stored.insert(database.substr(at, 8));
  int lost = 0;
  for (int id = 0; id < tosser.written; id++)
    if (!tosser.displaced.count(id) && !stored.count(etest::linkBytes(100, 1, netOf(id), nodeOf(id), 0).substr(0, 8)))
      lost++;
  EXPECT_EQ(lost, 0) << "of " << tosser.written << " packets in " << runs << " runs";
  EXPECT_GT(tosser.displaced.size(), 0u) << "the tosser never renamed over a packet: the test proved nothing";
}

}  // namespace
