/*
 * Posts messages with sendMsg into a temporary directory and compares the files left there with
 * the header, kludge lines and text expected, then reads one back through messageInfo. Dates and
 * serials would change from run to run, so the fixture pins the clock and names a serial state
 * file of its own before each test body. A test that expects a certain serial has to call
 * nextSerial before it posts. Races and failing disks are staged by handing sendMsg an open
 * function, which sits between it and the real files; two of these functions talk to their tests
 * through globals, which outlive a single test.
 */
#include "msglib/sendmsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/log.h"
#include "platform/platform.h"
#include "tests/msglib/fixtures.h"
#include "tests/support/file_systems.h"
#include "tests/support/test_support.h"

namespace {

using fixture::MsgHeader;

Addr address(const char *text) {
  Addr a;
  a.set(text);
  return a;
}

// Eight lower-case hex digits with leading zeros, the form a serial has in the MSGID line: 0x1A2B
// gives "00001a2b". The cast makes the argument match %lx whatever type std::uint32_t is.
std::string serialText(std::uint32_t serial) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(serial));
  return buf;
}

// Gives each test an empty message directory and a serial state file. The members, the pinned
// clock among them, are built before SetUp runs, so the date taken there is the pinned one.
class SendMsg : public ::testing::Test {
 protected:
  void SetUp() override {
    date = fidodate();
    cwd = etest::currentDirectory();
    fido___msgidstate((stateDir / "msgid.seq").c_str());
  }
  void TearDown() override {
    // Posting must not change the process's current directory, so this is checked after every test
    // of the fixture.
    EXPECT_EQ(etest::currentDirectory(), cwd);
    // The state file lies in stateDir, so its name is withdrawn while the fixture's members still
    // exist.
    fido___msgidstate(nullptr);
  }
  // A fixed moment, so that one date serves the whole test.
  etest::PinnedLibraryClock clock{857571730};
  // The serial that the next message will carry.
  std::uint32_t nextSerial() { return fido___msgid() + 1; }

  // The serial state has a directory apart from the messages, so that dir holds nothing but what a
  // test or sendMsg put there and can be checked for being empty.
  etest::TempDir dir, stateDir;
  std::string date, cwd;
};

TEST_F(SendMsg, WritesTheHeaderThenTheKludgesInTheirOrderThenTheText) {
  // This call uses up a serial itself and predicts the one after it. Another serial taken between
  // here and sendMsg would make the expected MSGID wrong.
  std::uint32_t serial = nextSerial();
  char *path = sendMsg(dir.path().c_str(), "Alice Sender", "Bob Receiver", address("2:463/7"), address("2:463/100.3"),
                       "Hello", 0x0101, 0x0003, "Line one\rLine two\r", "ETRAIL", "2:463/100 1234abcd");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), dir / "1.msg");
  MsgHeader h;
  h.from = "Alice Sender";
  h.to = "Bob Receiver";
  h.subject = "Hello";
  h.date = date;
  h.destNode = 100;
  h.origNode = 7;
  h.origNet = 463;
  h.destNet = 463;
  h.attr = 0x0101;
  // The destination's point 3 shows up in TOPT alone, while INTL gives both addresses without
  // points. Extended flags 0x0003 become DIR and IMM. The text is not empty, so one NUL ends the
  // file.
  std::string expected = fixture::header(h) +
                         "\001TOPT 3\r"
                         "\001INTL 2:463/100 2:463/7\r"
                         "\001FLAGS DIR IMM\r"
                         "\001MSGID: 2:463/7 " +
                         serialText(serial) +
                         "\r"
                         "\001REPLY: 2:463/100 1234abcd\r"
                         "\001PID: ETRAIL\r"
                         "Line one\rLine two\r" +
                         std::string(1, '\0');
  EXPECT_EQ(etest::readFile(path), expected);
}

// One set of arguments for sendMsg and the lines it must give. Null and "" are both used for the
// text, pid and reply, since either must leave the part out.
struct KludgeCase {
  const char *name;
  const char *orig, *dest;
  unsigned xflags;
  const char *text, *pid, *reply;
  std::string before, after;  // the lines before and after the MSGID line, then the text
};

// GoogleTest finds this by its name and argument type; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const KludgeCase &c, std::ostream *os) { *os << c.name; }

class SendMsgKludges : public SendMsg, public ::testing::WithParamInterface<KludgeCase> {};

TEST_P(SendMsgKludges, AreWrittenUnderTheirConditions) {
  const KludgeCase &c = GetParam();
  std::uint32_t serial = nextSerial();
  Addr orig = address(c.orig);
  char *path = sendMsg(dir.path().c_str(), "A", "B", orig, address(c.dest), "S", 0, c.xflags, c.text, c.pid, c.reply);
  ASSERT_NE(path, nullptr);
  // MSGID carries the whole origin address, point included: 2:463/7.1 stays so here although INTL
  // shows 2:463/7. The serial differs for each run of the test, so this line is built here and not
  // kept in the case.
  std::string expected =
      c.before + "\001MSGID: " + static_cast<char *>(orig) + " " + serialText(serial) + "\r" + c.after;
  // The fixed header takes the first 190 bytes; the kludge lines start right behind it.
  EXPECT_EQ(etest::readFile(path).substr(190), expected);
}

// The extended flags are named from bit 0 upwards, as the case with 0xFFFF shows: 0x8201 has bits
// 0, 9 and 15 set and gives DIR, A/S and LET. The percent signs in the last pid must come out as
// they went in, so it may not serve as a format string. Its text "x" gets a NUL but no carriage
// return.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendMsgKludges,
    ::testing::Values(KludgeCase{"OriginPointOnly", "2:463/7.1", "2:463/100", 0, "Hi\r", nullptr, nullptr,
                                 "\001FMPT 1\r\001INTL 2:463/100 2:463/7\r", std::string("Hi\r") + '\0'},
                      KludgeCase{"BothPoints", "2:463/7.1", "1:100/5.3", 0, nullptr, nullptr, nullptr,
                                 "\001TOPT 3\r\001"
                                 "FMPT 1\r\001INTL 1:100/5 2:463/7\r",
                                 ""},
                      KludgeCase{"IntlEvenForZoneZero", "0:1/2", "0:3/4", 0, "", "", "", "\001INTL 0:3/4 0:1/2\r", ""},
                      KludgeCase{"EveryExtendedFlag", "2:1/2", "2:1/3", 0xFFFF, nullptr, nullptr, nullptr,
                                 "\001INTL 2:1/3 2:1/2\r\001"
                                 "FLAGS DIR IMM KFS TFS CFM FPU ZON RCV HUB A/S XMA LOK HIR COV SIG "
                                 "LET\r",
                                 ""},
                      KludgeCase{"SomeExtendedFlags", "2:1/2", "2:1/3", 0x8201, nullptr, nullptr, nullptr,
                                 "\001INTL 2:1/3 2:1/2\r\001"
                                 "FLAGS DIR A/S LET\r",
                                 ""},
                      KludgeCase{"PidWithoutReply", "2:1/2", "2:1/3", 0, "x", "P %s %n", nullptr,
                                 "\001INTL 2:1/3 2:1/2\r", std::string("\001PID: P %s %n\rx") + '\0'}),
    [](const ::testing::TestParamInfo<KludgeCase> &p) { return std::string(p.param.name); });

// The fields are 36, 36 and 72 bytes wide. The 36 characters of the second name would fill its
// field exactly, so the last must go to leave room for the NUL.
TEST_F(SendMsg, CutsNamesAndSubjectSoThatANulFollows) {
  char *path = sendMsg(dir.path().c_str(), std::string(40, 'f').c_str(), std::string(36, 't').c_str(), address("2:1/2"),
                       address("2:1/3"), std::string(80, 's').c_str(), 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(path, nullptr);
  std::string head = etest::readFile(path).substr(0, 190);
  EXPECT_EQ(head.substr(0, 36), std::string(35, 'f') + '\0');
  EXPECT_EQ(head.substr(36, 36), std::string(35, 't') + '\0');
  EXPECT_EQ(head.substr(72, 72), std::string(71, 's') + '\0');
}

TEST_F(SendMsg, NullNamesAndSubjectStayEmpty) {
  char *path = sendMsg(dir.path().c_str(), nullptr, nullptr, address("2:1/2"), address("2:1/3"), nullptr, 0, 0, nullptr,
                       nullptr, nullptr);
  ASSERT_NE(path, nullptr);
  // 144 bytes are the two names and the subject together: 36 + 36 + 72.
  EXPECT_EQ(etest::readFile(path).substr(0, 144), std::string(144, '\0'));
}

// With 7 and 41 present the next number is 42: neither the first free one nor one found by
// comparing names as text, where "7" sorts after "41".
TEST_F(SendMsg, TakesTheNumberAfterTheHighestAndAddsASeparatorOnlyWhenNeeded) {
  etest::writeFile(dir / "41.msg", "x");
  etest::writeFile(dir / "7.msg", "x");
  std::uint32_t serial = nextSerial();
  char *first =
      sendMsg(dir.path().c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "", nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first), dir / "42.msg");
  std::string withSeparator = dir.path() + "/";
  char *second =
      sendMsg(withSeparator.c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "", nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second), withSeparator + "43.msg");
  std::string one = etest::readFile(dir / "42.msg"), two = etest::readFile(dir / "43.msg");
  EXPECT_NE(one.find(serialText(serial) + "\r"), std::string::npos);
  // Under the pinned clock two posts in a row carry neighbouring serials.
  EXPECT_NE(two.find(serialText(serial + 1) + "\r"), std::string::npos);
  // An empty text adds no closing NUL, so the file ends with the last kludge line's carriage
  // return.
  EXPECT_EQ(one.back(), '\r');
  EXPECT_EQ(etest::readFile(dir / "41.msg"), "x");
}

TEST_F(SendMsg, AcceptsADriveAsDirectory) {
  if (!platform::kHasDrives) GTEST_SKIP() << "no drives on this platform";
  // The first two characters of the current directory, such as "C:". The number must follow them
  // directly, as in "C:1.msg", because a separator would turn the drive's current directory into
  // its root.
  std::string drive = cwd.substr(0, 2);
  char *path = sendMsg(drive.c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "", nullptr, nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path).substr(0, 2), drive);
  EXPECT_TRUE(path[2] >= '1' && path[2] <= '9');
  // This message was posted outside the temporary directory, so the test deletes it itself.
  platform::removeFile(path);
}

// Plays another writer that creates the chosen file just before sendMsg does.
std::string raceTarget;
// The mode of the latest open that was not a plain "rb" look.
std::string lastCreateMode;
std::FILE *racingOpen(const char *name, const char *mode) {
  if (std::string(mode) != "rb") lastCreateMode = mode;
  if (name == raceTarget) {
    // Cleared first, so the other writer strikes once; the next name tried opens undisturbed.
    raceTarget.clear();
    etest::writeFile(name, "other writer");
  }
  return stdopenfunc(name, mode);
}

TEST_F(SendMsg, NeverOverwritesAMessageThatAppearedMeanwhile) {
  etest::writeFile(dir / "1.msg", "high-water");
  raceTarget = dir / "2.msg";
  char *path = sendMsg(dir.path().c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr,
                       nullptr, racingOpen);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), dir / "3.msg");
  // Exclusive creation makes the open of 2.msg fail once the other writer has made it, which sends
  // sendMsg on to 3.msg. A plain "wb" would have emptied that file.
  EXPECT_EQ(lastCreateMode, "wbx");
  EXPECT_EQ(etest::readFile(dir / "2.msg"), "other writer");
  EXPECT_EQ(etest::readFile(dir / "1.msg"), "high-water");
}

// A hook written to the plain C modes: it refuses "wbx", and records what
// it is asked for, and whether each name existed then.
std::vector<std::string> plainOpens;
std::FILE *plainModesOpen(const char *name, const char *mode) {
  std::string m = mode;
  // Recorded before the file is opened, because a "wb" open would create it and the name would
  // then count as existing.
  plainOpens.push_back(std::filesystem::path(name).filename().string() + " " + m +
                       (etest::fileExists(name) ? " existing" : " free"));
  if (m == "wbx") return nullptr;
  return std::fopen(name, mode);
}

TEST_F(SendMsg, PostsThroughAHookThatRefusesExclusiveCreation) {
  etest::writeFile(dir / "1.msg", "kept");
  // The record is a global, so entries from an earlier run in the same process have to go.
  plainOpens.clear();
  char *path = sendMsg(dir.path().c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr,
                       nullptr, plainModesOpen);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), dir / "2.msg");
  EXPECT_EQ(etest::readFile(dir / "1.msg"), "kept");
  EXPECT_EQ(etest::readFile(path).substr(0, 1), "A");
  EXPECT_EQ(etest::readFile(path).back(), '\0');
  // "wb" only for a name that "rb" has just found free.
  ASSERT_GE(plainOpens.size(), 2u);
  EXPECT_EQ(plainOpens.back(), "2.msg wb free");
  EXPECT_EQ(plainOpens[plainOpens.size() - 2], "2.msg rb free");
  // The spaces around wb keep the refused "wbx" attempts from matching. The size check above also
  // keeps the index size() - 2 from wrapping round.
  for (std::size_t i = 0; i + 2 < plainOpens.size(); i++) EXPECT_EQ(plainOpens[i].find(" wb "), std::string::npos);
}

TEST_F(SendMsg, FailsWithoutADirectoryAndLeavesNothingBehind) {
  EXPECT_EQ(sendMsg(nullptr, "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr, nullptr), nullptr);
  EXPECT_EQ(sendMsg((dir / "missing").c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr,
                    nullptr),
            nullptr);
  EXPECT_FALSE(etest::fileExists(dir / "missing"));
}

// A serial that might repeat one is never used: nothing is posted.
TEST_F(SendMsg, WithoutASerialNothingIsPosted) {
  etest::writeFile(stateDir / "msgid.seq", "damaged");
  EXPECT_EQ(
      sendMsg(dir.path().c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr, nullptr),
      nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A directory below parent whose path is length characters long, made of
// names short enough for any file system however long the path.
std::string directoryOfLength(const std::string &parent, std::size_t length) {
  const std::size_t kLongestName = 200;
  std::string path = parent;
  while (path.size() < length) {
    // One character is set aside for the separator. With 202 characters to go, left is 201: a name
    // of 200 would leave 1, enough for a separator only, so the name is cut to 199 and the next
    // round adds a separator and one letter. The parent must be at least two characters shorter
    // than length for the same reason.
    std::size_t left = length - path.size() - 1;
    std::size_t name = left < kLongestName ? left : kLongestName;
    // Never leave room for a separator alone.
    if (left - name == 1) name--;
    path += platform::kDirSeparator + std::string(name, 'd');
    // Each level is made as the path grows, since create_directory makes only the last one. A
    // level already made by an earlier call is accepted.
    std::filesystem::create_directory(path);
  }
  return path;
}

TEST_F(SendMsg, FailsWhenThePathDoesNotFitItsBuffer) {
  // A directory whose "<dir>/1.msg" fills the result buffer, and one a
  // character longer.
  const std::size_t longest = kSendMsgPathSize - 1;
  // "/1.msg" takes 6 characters, so a directory of this length gives a path of kSendMsgPathSize -
  // 1 characters, which leaves one byte for the NUL.
  std::size_t room = longest - std::string("/1.msg").size();
  std::string fits = directoryOfLength(dir.path(), room);
  std::string tooLong = directoryOfLength(dir.path(), room + 1);
  char *path = sendMsg(fits.c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "", nullptr, nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path).size(), longest);
  EXPECT_EQ(sendMsg(tooLong.c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "", nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(tooLong));
}

// Creates the file, then hands back a stream that cannot be written.
std::FILE *readOnlyOpen(const char *name, const char *mode) {
  if (std::string(mode) == "rb") return std::fopen(name, mode);
  // The file is really created, in the mode asked for, so that there is a partial file for sendMsg
  // to remove when writing to the second stream fails.
  std::FILE *f = std::fopen(name, mode);
  if (!f) return nullptr;
  std::fclose(f);
  return std::fopen(name, "rb");
}

// Ignores the name it is given. Linux's /dev/full opens normally but refuses the data; a message
// this short may sit in the stream's buffer until it is flushed or closed, so the error can come
// as late as that.
std::FILE *fullDiskOpen(const char *, const char *) { return std::fopen("/dev/full", "wb"); }

TEST_F(SendMsg, AFailedWriteRemovesThePartialFile) {
  EXPECT_EQ(sendMsg(dir.path().c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr, nullptr,
                    readOnlyOpen),
            nullptr);
  EXPECT_FALSE(etest::fileExists(dir / "1.msg"));
  // The read-only half has already run by now; only the full-disk half is skipped where the device
  // does not exist.
  if (!etest::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  EXPECT_EQ(sendMsg(dir.path().c_str(), "A", "B", address("2:1/2"), address("2:1/3"), "S", 0, 0, "Hi", nullptr, nullptr,
                    fullDiskOpen),
            nullptr);
}

TEST_F(SendMsg, MessageInfoReadsBackWhatWasWritten) {
  std::uint16_t attr = 0, xflags = 0;
  // The letters give attributes 0x0181 and extended flags 0x0041, which are bits 0 and 6, DIR and
  // ZON.
  str2attr("PKLdz", &attr, &xflags);
  std::uint32_t serial = nextSerial();
  char *path = sendMsg(dir.path().c_str(), "Alice Sender", "Bob Receiver", address("2:463/7.2"), address("1:100/5.3"),
                       "Round trip", attr, xflags, "Body\r", "ETRAIL", nullptr);
  ASSERT_NE(path, nullptr);
  char to[36], from[36], subject[72], msgid[50], pid[100];
  Addr dest, orig, intl;
  std::uint16_t readAttr = 0, readXflags = 0;
  std::int32_t status = 0;
  ASSERT_EQ(messageInfo(path, nullptr, to, from, subject, msgid, pid, dest, orig, intl, readAttr, readXflags, status),
            0);
  EXPECT_STREQ(static_cast<char *>(dest), "1:100/5.3");
  EXPECT_STREQ(static_cast<char *>(orig), "2:463/7.2");
  // The message does have an INTL line, yet intl is expected to be 0:0/0; the zones come back in
  // dest and orig.
  EXPECT_STREQ(static_cast<char *>(intl), "0:0/0");
  EXPECT_EQ(readAttr, 0x0181);
  EXPECT_EQ(readXflags, 0x0041);
  EXPECT_STREQ(to, "Bob Receiver");
  EXPECT_STREQ(from, "Alice Sender");
  EXPECT_STREQ(subject, "Round trip");
  EXPECT_EQ(std::string(msgid), "2:463/7.2 " + serialText(serial));
  EXPECT_STREQ(pid, "ETRAIL");
}

}  // namespace
