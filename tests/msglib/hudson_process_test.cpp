// msg2base against other processes, as two posting programs meet on one
// Hudson base: the helper program (poster.cpp) posts and adds beside the
// test, and the base must come out sound.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msglib/hudson.h"
#include "platform/platform.h"
#include "tests/msglib/child.h"
#include "tests/msglib/fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixture::StoredMessage;

// An empty Hudson base in a directory of its own.
void makeEmptyBase(const etest::TempDir &base) {
  etest::writeFile(base / "msginfo.bbs", fixture::msginfo(0, 0, 0, {}));
  for (const char *name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) etest::writeFile(base / name, "");
}

// The value of the MSGID kludge of a text, or "" without one.
std::string msgidOf(const std::string &text) {
  std::size_t at = text.find("\001MSGID: ");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\r', at) - at);
}

// Two posting programs at once, started on a signal so that their calls
// overlap, a few rounds on a fresh base each: every call succeeds, the base
// is sound, and every message is there once with its own text and a MSGID
// of its own.
TEST(HudsonProcesses, TwoPostersFillingOneBaseLeaveItSound) {
  const int kRounds = 3;
  const int kPerPoster = 100;
  const char *const kTags[] = {"A", "B"};
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    etest::TempDir base, msgs, signal;
    makeEmptyBase(base);
    const std::string go = signal / "go";
    std::vector<std::unique_ptr<etest::Child>> posters;
    for (const char *tag : kTags)
      posters.emplace_back(new etest::Child(
          {"fill", msgs.path(), base.path(), tag, std::to_string(kPerPoster), signal / "msgid.seq", go}));
    etest::writeFile(go, "");
    for (auto &poster : posters) EXPECT_EQ(poster->wait(), 0);

    std::vector<StoredMessage> messages;
    EXPECT_EQ(fixture::hudsonFaults(base.path(), messages), std::vector<std::string>{});
    std::set<std::string> subjects, msgids;
    for (const StoredMessage &m : messages) {
      EXPECT_TRUE(subjects.insert(m.subject).second) << m.subject << " twice";
      EXPECT_NE(m.text.find("\rBody of " + m.subject + "\r"), std::string::npos) << m.subject;
      EXPECT_EQ(m.text.substr(m.text.size() - m.subject.size() - 9), "End of " + m.subject + "\r" + '\0');
      EXPECT_TRUE(msgids.insert(msgidOf(m.text)).second) << m.subject << " repeats a MSGID";
    }
    EXPECT_EQ(subjects.size(), 2u * kPerPoster);
  }
}

class HudsonLock : public ::testing::Test {
 protected:
  void SetUp() override {
    makeEmptyBase(base);
    message = msgs / "1.msg";
    fixture::MsgHeader h;
    h.to = "Sysop";
    fixture::writeMessage(message, h, std::string("\001INTL 2:1/2 2:1/3\rHi\r") + '\0');
  }
  std::string msgtxt() { return etest::readFile(base / "msgtxt.bbs"); }

  etest::TempDir base, msgs;
  std::string message;
};

TEST_F(HudsonLock, WaitsWhileAnotherProgramHoldsTheLock) {
  platform::FileLock other;
  ASSERT_TRUE(other.lock((base / "msginfo.bbs").c_str()));
  etest::Child adder({"add", message, base.path()});
  etest::sleepMs(500);
  EXPECT_TRUE(adder.running());
  other.unlock();
  EXPECT_EQ(adder.wait(), kBaseAdded);
  std::vector<StoredMessage> messages;
  EXPECT_EQ(fixture::hudsonFaults(base.path(), messages), std::vector<std::string>{});
  EXPECT_EQ(messages.size(), 1u);
}

// Asks another process, in the middle of the update (when msg2base opens
// the message again for its zones), whether msginfo.bbs is locked.
std::string lockProbe;
int probeStatus = -1;
std::FILE *probingOpen(const char *name, const char *mode) {
  static int messageOpens = 0;
  if (std::string(name).find("1.msg") != std::string::npos && ++messageOpens == 2)
    probeStatus = etest::runChild({"trylock", lockProbe});
  return std::fopen(name, mode);
}

TEST_F(HudsonLock, HoldsTheLockForTheWholeUpdateAndReleasesIt) {
  lockProbe = base / "msginfo.bbs";
  ASSERT_EQ(msg2base(message.c_str(), base.path().c_str(), 1, probingOpen), kBaseAdded);
  EXPECT_EQ(probeStatus, 1) << "the lock was not held while the base was changed";
  EXPECT_EQ(etest::runChild({"trylock", lockProbe}), 0) << "the lock was kept after the call";
}

}  // namespace
