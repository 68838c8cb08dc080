/*
 * Checks how a list of alert events becomes one message and how that message reaches a netmail
 * directory or a Hudson base. SetUp builds the same two-event message for each test. An outbox
 * takes it in two steps: stage writes a copy aside and returns its path in pending, then deliver
 * brings that copy to its final place. Because pending is what links the steps, deliver can be
 * repeated or left to another outbox. The clock and the MSGID state are fixed first, so results
 * can be compared byte for byte with expected files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "alerts/alert_message.h"
#include "alerts/hudson_outbox.h"
#include "alerts/netmail_outbox.h"
#include "lib/bytes.h"
#include "lib/date.h"
#include "msglib/addr.h"
#include "msglib/hudson.h"
#include "tests/alerts/alert_fixtures.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const char kText[] = "FIDO.SYSOP: feed from 100/7 stopped, last seen 2027-01-03\rNET.CHAT: new feed from 2/2\r";

class OutboxTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    etest::useUtcLocalTime();
    fido___msgidstate(at("msgid.seq").c_str());
    std::vector<AlertEvent> events{
        {AlertEvent::Kind::kFeedStopped, "FIDO.SYSOP", "100/7", kDate(2027, 1, 3).dayNumber, ""},
        {AlertEvent::Kind::kNewFeed, "NET.CHAT", "2/2", 0, ""}};
    Addr node;
    node.set(2, 100, 1);
    message = alertMessage(events, "Sysop", node, node);
  }
  void TearDown() override {
    fido___msgidstate(nullptr);
    etest::InScratchDir::TearDown();
  }
  // Directory order is not defined, so the names are sorted. They sort as text, digits before
  // letters, which is why etralert.tmp comes last in the expected lists.
  std::vector<std::string> msgFiles(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  etest::PinnedLibraryClock clock{etest::kAlertNow};
  etest::FaultFileSystem files;
  AlertMessage message;
};

TEST_F(OutboxTest, MessageSaysHowManyChangesInHowManyAreas) {
  EXPECT_EQ(message.subject, "etrail: 2 changes in 2 areas");
  EXPECT_EQ(message.text, kText);
}

// Staged under a name no tosser reads, the message appears whole as the
// next number, once however often delivery is repeated.
TEST_F(OutboxTest, NetmailAppearsWholeAsTheNextNumberOnce) {
  fs::create_directory("net");
  etest::writeFile("net/3.msg", "three");
  // The highest number counts whatever the case of its suffix, and gaps are not filled: after
  // 3.msg and 7.MSG the next message is 8.msg.
  etest::writeFile("net/7.MSG", "seven");
  // A leftover staged file must be overwritten and not taken for a message; the check of pending
  // below finds only the new bytes.
  etest::writeFile("net/etralert.tmp", "left by a run stopped before it said so");
  NetmailOutbox box(files, "net");
  std::string pending, why;
  ASSERT_TRUE(box.stage(message, pending, why)) << why;
  EXPECT_EQ(pending, "net" + std::string(1, platform::kDirSeparator) + "etralert.tmp");
  const std::string expected = etest::storedAlert("Sysop", "etrail: 2 changes in 2 areas", kText, etest::kFirstSerial);
  EXPECT_EQ(etest::readFile(pending), expected);
  EXPECT_EQ(msgFiles("net"), (std::vector<std::string>{"3.msg", "7.MSG", "etralert.tmp"}));
  EXPECT_EQ(msgFiles(kAlertStageDir), std::vector<std::string>{}) << "the library's copy is gone";

  ASSERT_TRUE(box.deliver(pending, why)) << why;
  EXPECT_EQ(msgFiles("net"), (std::vector<std::string>{"3.msg", "7.MSG", "8.msg"}));
  EXPECT_EQ(etest::readFile("net/8.msg"), expected);
  // With the staged file gone deliver reports success, so a run stopped right after the rename can
  // call it again without making 9.msg.
  ASSERT_TRUE(box.deliver(pending, why)) << "delivered already";
  EXPECT_EQ(msgFiles("net"), (std::vector<std::string>{"3.msg", "7.MSG", "8.msg"}));
}

// A message staged before the directory was changed in the configuration
// goes to the directory configured now.
TEST_F(OutboxTest, NetmailPendingForAnotherDirectoryGoesToTheNewOne) {
  fs::create_directory("old");
  fs::create_directory("new");
  etest::writeFile("new/4.msg", "four");
  std::string pending, why;
  ASSERT_TRUE(NetmailOutbox(files, "old").stage(message, pending, why)) << why;
  // pending holds the path with its directory, so this box finds the copy in old and numbers it
  // after 4.msg in new.
  ASSERT_TRUE(NetmailOutbox(files, "new").deliver(pending, why)) << why;
  EXPECT_EQ(msgFiles("old"), std::vector<std::string>{});
  EXPECT_EQ(msgFiles("new"), (std::vector<std::string>{"4.msg", "5.msg"}));
}

// Every write of the staged file that fails leaves nothing in the
// netmail directory; a rename refused leaves the message staged.
TEST_F(OutboxTest, NetmailFailuresLeaveNothingHalfWritten) {
  // staged is whether stage should succeed: the first three faults strike while the copy is
  // written, the last only when deliver renames it.
  struct Case {
    etest::FileOp op;
    const char *suffix;
    bool staged;
  } cases[] = {
      {etest::FileOp::kOpen, "etralert.tmp", false},
      {etest::FileOp::kWrite, "etralert.tmp", false},
      {etest::FileOp::kSync, "etralert.tmp", false},
      {etest::FileOp::kReplace, ".msg", true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(n);
    std::string dir = "net" + std::to_string(n++);
    fs::create_directory(dir);
    etest::FaultFileSystem faulty;
    faulty.fail(c.op, 1, ENOSPC, c.suffix, 0);
    NetmailOutbox box(faulty, dir);
    std::string pending, why;
    bool staged = box.stage(message, pending, why);
    EXPECT_EQ(staged, c.staged) << why;
    if (staged) {
      EXPECT_FALSE(box.deliver(pending, why));
      EXPECT_EQ(why, "can not rename " + pending + " to a free message number");
      EXPECT_EQ(msgFiles(dir), std::vector<std::string>{"etralert.tmp"});
    } else {
      EXPECT_EQ(why, "can not " + std::string(c.op == etest::FileOp::kOpen ? "create " : "write ") + dir +
                         platform::kDirSeparator + "etralert.tmp");
      EXPECT_EQ(msgFiles(dir), std::vector<std::string>{});
    }
  }
  NetmailOutbox missing(files, "no-such-dir");
  std::string pending, why;
  EXPECT_FALSE(missing.stage(message, pending, why));
  EXPECT_FALSE(fs::exists("no-such-dir"));
}

// An empty Hudson base: five files, msginfo.bbs one record of zeros.
void emptyBase(const std::string &dir) {
  fs::create_directory(dir);
  etest::writeFile(dir + "/msginfo.bbs", std::string(406, '\0'));
  for (const char *name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) etest::writeFile(dir + "/" + name, "");
}

// A length byte, then the text, then NULs up to room: 12:00 with room 5 gives six bytes, the first
// of them 5. A text longer than room would make the field longer and shift what follows it.
std::string stringField(const std::string &text, std::size_t room) {
  std::string field(1 + room, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

// The base's files after the message is added to board 5, laid out by
// hand.
TEST_F(OutboxTest, HudsonBaseGetsTheMessageOnce) {
  emptyBase("base");
  HudsonOutbox box(files, "base", 5);
  std::string pending, why;
  ASSERT_TRUE(box.stage(message, pending, why)) << why;
  ASSERT_TRUE(box.deliver(pending, why)) << why;
  EXPECT_FALSE(fs::exists(pending));

  const std::string body =
      etest::storedAlert("Sysop", "etrail: 2 changes in 2 areas", kText, etest::kFirstSerial).substr(190);
  ASSERT_LT(body.size(), 255u);
  std::string info(406, '\0');
  info[2] = 1;           // highest
  info[4] = 1;           // messages
  // Boards have 16-bit counts from byte 6 on, board 1 first, so board 5 lies at 6 + 2 * 4 = 14.
  info[6 + 2 * 4] = 1;   // board 5
  std::string header(187, '\0');
  header[0] = 1;                                  // number
  header[10] = 1;                                 // one block from block 0
  header[12] = 100, header[14] = 1;               // destination 100/1
  header[16] = 100, header[18] = 1;               // origin 100/1
  header[20] = 2, header[21] = 2;                 // zones
  header[26] = 5;                                 // board
  // The string fields follow each other without gaps, each one byte longer than its text room: 27
  // + 6 = 33, 33 + 9 = 42, 42 + 36 = 78, 78 + 36 = 114, and 114 + 73 = 187, the length of the
  // header. The date is month first.
  header.replace(27, 6, stringField("12:00", 5));
  header.replace(33, 9, stringField("01-03-27", 8));
  header.replace(42, 36, stringField("Sysop", 35));
  header.replace(78, 36, stringField("etrail", 35));
  header.replace(114, 73, stringField("etrail: 2 changes in 2 areas", 72));
  std::string block(256, '\0');
  block[0] = static_cast<char>(body.size());
  block.replace(1, body.size(), body);
  EXPECT_EQ(etest::readFile("base/msginfo.bbs"), info);
  // The length is given because the text holds a NUL, which would otherwise end it: number 1 in
  // two bytes, low byte first, then board 5.
  EXPECT_EQ(etest::readFile("base/msgidx.bbs"), std::string("\001\000\005", 3));
  EXPECT_EQ(etest::readFile("base/msgtoidx.bbs"), stringField("Sysop", 35));
  EXPECT_EQ(etest::readFile("base/msghdr.bbs"), header);
  EXPECT_EQ(etest::readFile("base/msgtxt.bbs"), block);

  ASSERT_TRUE(box.deliver(pending, why)) << "delivered already";
  EXPECT_EQ(etest::readFile("base/msginfo.bbs"), info);
}

// A run stopped after the base took the message and before the staged
// copy was removed: the next delivery finds its MSGID there and adds
// nothing. Another message of the same text but another MSGID is added.
TEST_F(OutboxTest, HudsonMessageAddedBeforeAStopIsNotAddedAgain) {
  emptyBase("base");
  HudsonOutbox box(files, "base", 1);
  std::string pending, why;
  ASSERT_TRUE(box.stage(message, pending, why)) << why;
  // Calling the library directly adds the message but leaves the staged copy, just what a stop
  // between the two steps leaves.
  ASSERT_EQ(msg2base(pending.c_str(), "base", 1), kBaseAdded);
  ASSERT_TRUE(box.deliver(pending, why)) << why;
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_EQ(fs::file_size("base/msghdr.bbs"), 187u);

  // Staging gives the serial, so the same message staged again gets another MSGID and counts as
  // new.
  ASSERT_TRUE(box.stage(message, pending, why)) << why;
  ASSERT_TRUE(box.deliver(pending, why)) << why;
  EXPECT_EQ(fs::file_size("base/msghdr.bbs"), 2 * 187u);
}

// A base that cannot take the message keeps it staged for the next run,
// and is left as it was.
TEST_F(OutboxTest, HudsonBaseThatCannotTakeTheMessageKeepsItStaged) {
  // Each case spoils the base and later mends it by relative path from the scratch directory. The
  // torn index is shorter than the three bytes of one record.
  const struct {
    const char *name;
    void (*spoil)();
    void (*mend)();
    const char *why;
  } cases[] = {
      {"a file missing", [] { fs::remove("base/msgtoidx.bbs"); }, [] { etest::writeFile("base/msgtoidx.bbs", ""); },
       "a file of the base can not be opened"},
      {"a torn index", [] { etest::writeFile("base/msgidx.bbs", "\001\000"); },
       [] { etest::writeFile("base/msgidx.bbs", ""); },
       "the base is locked for good, damaged or full, or a read or write failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("base");
    emptyBase("base");
    c.spoil();
    // Taken after spoiling, so the comparison also fails if delivery puts back the missing file.
    std::map<std::string, std::string> before;
    for (const auto &entry : fs::directory_iterator("base"))
      before[entry.path().string()] = etest::readFile(entry.path().string());
    HudsonOutbox box(files, "base", 1);
    std::string pending, why;
    ASSERT_TRUE(box.stage(message, pending, why)) << why;
    EXPECT_FALSE(box.deliver(pending, why));
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(fs::exists(pending));
    std::map<std::string, std::string> after;
    for (const auto &entry : fs::directory_iterator("base"))
      after[entry.path().string()] = etest::readFile(entry.path().string());
    EXPECT_EQ(after, before);
    // The same staged copy goes in once the base is whole; one header of 187 bytes shows that the
    // failed attempt added nothing.
    c.mend();
    ASSERT_TRUE(box.deliver(pending, why)) << why;
    EXPECT_EQ(fs::file_size("base/msghdr.bbs"), 187u);
    EXPECT_FALSE(fs::exists(pending));
  }
}

}  // namespace
