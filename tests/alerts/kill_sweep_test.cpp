// Runs with alerts stopped dead at every operation on their files, one
// after another: each event is told by the stopped run or the next one,
// never by both and never by neither.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/driver.h"
#include "msglib/addr.h"
#include "tests/alerts/alert_fixtures.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The child's exit codes keep three outcomes apart: 0 is a stop by step, 100 a run that ended
// well, 1 a run that ended by itself with an error.
constexpr int kCompleted = 100;
// Three days after the model run the feed and the area have both gone quiet, so each swept run has
// two events to tell.
constexpr std::time_t kLater = etest::kAlertNow + 3 * 86400;

// The system's files, the process ended at once (as by SIGKILL, nothing
// flushed or removed) when the operation numbered killAt begins.
class KillingFileSystem : public platform::FileSystem {
 public:
  KillingFileSystem(int killAt, std::time_t now) : killAt_(killAt), now_(now) {}

  // Called before the real operation, so the one numbered killAt never happens: with killAt 3, two
  // operations are done and the third is not. std::_Exit skips destructors, so no cleanup code
  // gets to tidy up.
  void step() {
    if (++done_ == killAt_) std::_Exit(0);
  }

  std::unique_ptr<platform::File> open(const std::string &name, const char *mode) override {
    step();
    return wrap(real_.open(name, mode));
  }
  std::unique_ptr<platform::File> create(const std::string &name, const char *mode) override {
    step();
    return wrap(real_.create(name, mode));
  }
  // Calls passed on without step, here and in the file class, are never where a run stops; the
  // stop falls at the next counted operation.
  std::string finalTarget(const std::string &name) override { return real_.finalTarget(name); }
  bool mayReplace(const std::string &name) override { return real_.mayReplace(name); }
  bool mayFollow(const std::string &name) override { return real_.mayFollow(name); }
  bool replace(const std::string &source, const std::string &target) override {
    step();
    return real_.replace(source, target);
  }
  bool renameNew(const std::string &source, const std::string &target) override {
    step();
    return real_.renameNew(source, target);
  }
  bool remove(const std::string &name) override {
    step();
    return real_.remove(name);
  }
  platform::Removal removeIfRead(const std::string &name, const platform::FileIdentity &identity,
                                 const std::string &aside) override {
    step();
    return real_.removeIfRead(name, identity, aside);
  }
  bool list(const std::string &pattern, std::vector<std::string> &names) override { return real_.list(pattern, names); }
  std::time_t now() override { return now_; }
  bool identify(const std::string &name, platform::FileIdentity &id) override { return real_.identify(name, id); }
  bool syncDirectory(const std::string &dir) override {
    step();
    return real_.syncDirectory(dir);
  }

 private:
  // Puts writes, syncs and closes under the same count as the operations on names, so a stop can
  // fall between two writes to one file. It refers to the file system that made it and must not
  // outlive it.
  class CountedFile : public platform::File {
   public:
    CountedFile(std::unique_ptr<platform::File> real, KillingFileSystem &files) : real_(std::move(real)), files_(files) {}
    std::size_t read(void *data, std::size_t n) override { return real_->read(data, n); }
    bool write(const void *data, std::size_t n) override {
      files_.step();
      return real_->write(data, n);
    }
    bool seek(long offset, int whence) override { return real_->seek(offset, whence); }
    long tell() override { return real_->tell(); }
    bool flush() override { return real_->flush(); }
    bool sync() override {
      files_.step();
      return real_->sync();
    }
    bool close() override {
      files_.step();
      return real_->close();
    }
    bool failed() const override { return real_->failed(); }
    bool identify(platform::FileIdentity &id) override { return real_->identify(id); }

   private:
    std::unique_ptr<platform::File> real_;
    KillingFileSystem &files_;
  };

  std::unique_ptr<platform::File> wrap(std::unique_ptr<platform::File> file) {
    // A failed open must stay null; a wrapper around nothing would look to the run like an open
    // file.
    if (!file) return nullptr;
    return std::unique_ptr<platform::File>(new CountedFile(std::move(file), *this));
  }

  platform::FileSystem &real_ = platform::systemFileSystem();
  int killAt_;
  int done_ = 0;
  std::time_t now_;
};

int runQuietly(const std::string &program, platform::FileSystem &files) {
  std::string name = program, quiet = "-q";
  char *argv[] = {&name[0], &quiet[0]};
  Methods methods = productMethods();
  methods.threads = 0;
  return runEtrail(2, argv, files, program, methods);
}

std::size_t occurrences(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// All the alerts the node has received: the *.msg files of net, or the
// text of the Hudson base.
std::string received(const std::string &node, bool hudson) {
  // The raw text file can be searched because the message, 143 bytes with kludges and NUL, fits
  // the 255 bytes of one block and no length byte falls inside a line.
  if (hudson) return etest::readFile(node + "/base/msgtxt.bbs");
  std::string all;
  for (const auto &entry : fs::directory_iterator(node + "/net"))
    if (entry.path().extension() == ".msg") all += etest::readFile(entry.path().string());
  return all;
}

// The parameter is true for the Hudson base and false for the netmail directory.
class AlertKillSweep : public etest::InScratchDir, public ::testing::WithParamInterface<bool> {};

TEST_P(AlertKillSweep, EveryEventIsToldExactlyOnce) {
  const bool hudson = GetParam();
  etest::useUtcLocalTime();
  etest::setEnvironment("ETRAIL_CONFIG", nullptr);
  fido___msgidstate(at("msgid.seq").c_str());
  etest::PinnedLibraryClock clock(etest::kAlertNow);

  // The node as a run leaves it that knows the feed 100/7.
  const std::string model = at("model");
  fs::create_directories(model + "/in");
  fs::create_directories(model + "/net");
  fs::create_directories(model + "/base");
  etest::writeFile(model + "/base/msginfo.bbs", std::string(406, '\0'));
  for (const char *name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
    etest::writeFile(model + "/base/" + name, "");
  etest::writeFile(model + "/etrail.CFG", std::string("Address 100/1\nZone 2\nPktPath in\nKillPkt Yes\n") +
                                              (hudson ? "AlertHudson base 7\n" : "AlertNetmail net\n") +
                                              "Area 1 FIDO.SYSOP 30\n");
  etest::PacketWriter packet;
  packet.addEcho("FIDO.SYSOP", {"100/7 100/1"});
  etest::writeFile(model + "/in/mail.pkt", packet.bytes());
  etest::FaultFileSystem files;
  files.pinClock(etest::kAlertNow);
  // A feed seen on the first day is recorded without being told, so this run leaves a state that
  // knows 100/7 and no message.
  ASSERT_EQ(runQuietly(model + "/etrail.exe", files), 0);
  ASSERT_EQ(received(model, hudson), "");

  const std::string stopped = "FIDO.SYSOP: feed from 100/7 stopped, last seen 2027-01-03\r";
  const std::string quiet = "FIDO.SYSOP: no mail since 2027-01-03\r";
  files.pinClock(kLater);
  clock.set(kLater);
  bool completed = false;
  int kills = 0;
  // The stop moves one operation further each time until killAt lies beyond the last one and the
  // child completes. The limit of 1000 ends the sweep if that never happens.
  for (int killAt = 1; !completed; killAt++) {
    SCOPED_TRACE("stopped at operation " + std::to_string(killAt));
    ASSERT_LT(killAt, 1000) << "a run does not take this many operations";
    const std::string node = at("node");
    fs::remove_all(node);
    // Each stop starts from an untouched copy of the model, since the previous round left its node
    // changed.
    fs::copy(model, node, fs::copy_options::recursive);
    // Output still buffered at the fork would be held by both processes and could be printed
    // twice.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillingFileSystem killing(killAt, kLater);
      int status = runQuietly(node + "/etrail.exe", killing);
      // The child must end here without returning, or it would carry on with the test as a second
      // copy of the parent.
      std::_Exit(status == 0 ? kCompleted : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 1) << "a run that was not stopped failed";
    completed = WEXITSTATUS(status) == kCompleted;
    kills += completed ? 0 : 1;

    // The run after the stop uses files, which has no faults set and the same pinned day, so it
    // must finish what was begun and tell what was not.
    EXPECT_EQ(runQuietly(node + "/etrail.exe", files), 0);
    std::string told = received(node, hudson);
    EXPECT_EQ(occurrences(told, stopped), 1u);
    EXPECT_EQ(occurrences(told, quiet), 1u);
    EXPECT_EQ(occurrences(told, "\001MSGID: "), 1u) << "one message";
    EXPECT_EQ(etest::readFile(node + "/etrail.alt").find("pending"), std::string::npos);
    EXPECT_FALSE(fs::exists(node + "/net/etralert.tmp"));
    EXPECT_EQ(runQuietly(node + "/etrail.exe", files), 0);
    EXPECT_EQ(received(node, hudson), told) << "nothing more on a third run";
    // Stopping at the first failure keeps later rounds from repeating it and from replacing the
    // node it happened on.
    if (HasFailure()) break;
  }
  RecordProperty("stops", kills);
  // Without a lower bound the sweep would also pass if the run completed almost at once with
  // hardly any operation counted.
  EXPECT_GT(kills, 10) << "the sweep stopped the run at its alert steps";
  fido___msgidstate(nullptr);
}

INSTANTIATE_TEST_SUITE_P(NetmailAndHudson, AlertKillSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Hudson" : "Netmail");
                         });

}  // namespace
