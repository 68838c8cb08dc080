/*
 * Runs msg2base on real Hudson base files in temporary directories and compares the bytes it
 * leaves with records built field by field. A test lays down a base, often the one of earlier(),
 * writes the message file, calls add() and then reads the files back. Tests of refusals and failed
 * writes take a snapshot before the call and expect the same one after it. The open hooks are
 * plain functions, so what they need or record lives in globals that the test has to set before
 * the call.
 */
#include "msglib/hudson.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/msglib/fixtures.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace {

using fixture::HudsonHeader;
using fixture::MsgHeader;

// A text of length bytes, its NUL included, that starts with kludge.
std::string textOf(std::size_t length, const std::string &kludge = "") {
  // length has to be at least 1, because length - 1 is unsigned. A kludge longer than length - 1
  // is not cut. The letters follow the position, so textOf(10) is the nine letters a to i and the
  // NUL.
  std::string text = kludge;
  while (text.size() < length - 1) text += static_cast<char>('a' + text.size() % 26);
  return text + '\0';
}

// The files snapshot() compares; one left out here would go unchecked in the tests that expect an
// unchanged base.
const char *const kBaseFiles[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"};

// Gives each test an empty directory for the base and another for the message. Neither the base
// nor the message file exists until the test writes it.
class Hudson : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd = etest::currentDirectory();
    message = msgs / "5.msg";
  }
  // Runs after the tests of the derived classes too, so a call that left the process in another
  // directory fails whichever test made it.
  void TearDown() override { EXPECT_EQ(etest::currentDirectory(), cwd); }

  // A base of earlier messages: number 2 deleted, 3 to 7 on board 1, 8 to
  // 10 (the last with two blocks of text) on board 5; msginfo.bbs counts
  // them unless a test gives another.
  static fixture::HudsonBase earlier() {
    // The result has nine index and header records, the deleted message's first, and ten text
    // blocks: one each for messages 2 to 9 and two for message 10, whose 300 bytes split into 255
    // and 45. A message added to it therefore gets number 11 and starts at block 10.
    fixture::HudsonBase b;
    b.add(2, 1, "Gone", std::string("deleted") + '\0', true);
    for (unsigned n = 3; n <= 10; n++)
      b.add(n, n <= 7 ? 1 : 5, "Earlier " + std::to_string(n), textOf(n == 10 ? 300 : 20 + n));
    return b;
  }
  // Lowest number 1, highest 10, eight messages: five on board 1 and three on board 5. The deleted
  // message 2 is not counted.
  static std::string earlierInfo() { return fixture::msginfo(1, 10, 8, {5, 0, 0, 0, 3}); }
  void makeBase(const std::string &info = earlierInfo()) { earlier().write(base.path(), info); }
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    // A file that does not exist gets no entry, so comparing two snapshots also shows a file that
    // was created or removed in between.
    for (const char *name : kBaseFiles)
      if (etest::fileExists(base / name)) files[name] = etest::readFile(base / name);
    return files;
  }
  // The last record of msghdr.bbs, the one an added message gets.
  std::string newRecord() {
    std::string hdr = etest::readFile(base / "msghdr.bbs");
    // A file shorter than one record gives an empty string, since the unsigned subtraction would
    // wrap around.
    return hdr.size() < 187 ? std::string() : hdr.substr(hdr.size() - 187);
  }
  int add(int board, openfunc open = nullptr, unsigned char msgAttr = 0, unsigned char netAttr = 0) {
    return msg2base(message.c_str(), base.path().c_str(), board, open, msgAttr, netAttr);
  }

  etest::TempDir base, msgs;
  std::string message, cwd;
};

// The date stays at the default of MsgHeader, 05 Mar 97 14:22:10, from which the tests expect
// 14:22 and 03-05-97. Sender and addressee share net 463, so that only the node tells the two
// addresses apart.
MsgHeader netmail() {
  MsgHeader h;
  h.from = "Alice Sender";
  h.to = "Bob Receiver";
  h.subject = "Hudson test";
  h.destNet = 463;
  h.destNode = 100;
  h.origNet = 463;
  h.origNode = 7;
  h.cost = 12;
  h.attr = 0x0101;
  return h;
}

TEST_F(Hudson, AppendsTheMessageAndCountsIt) {
  makeBase();
  // The 300 bytes include the final NUL and need two blocks, one of 255 bytes and one of 45. The
  // INTL line names the destination first, then the origin.
  std::string text = textOf(300, "\001INTL 1:463/100 2:463/7\r");
  fixture::writeMessage(message, netmail(), text);
  auto before = snapshot();

  // The two attribute bytes differ from each other and from the 0x0101 in the message header, so a
  // swapped or wrongly taken value shows in the record.
  ASSERT_EQ(add(5, nullptr, 0x21, 0x42), kBaseAdded);

  // The highest number goes from 10 to 11, the total from 8 to 9 and board 5 from 3 to 4. The
  // lowest number and board 1 keep their values.
  EXPECT_EQ(etest::readFile(base / "msginfo.bbs"), fixture::msginfo(1, 11, 9, {5, 0, 0, 0, 4}));
  // An index record is three bytes: the number as a word, then the board.
  EXPECT_EQ(etest::readFile(base / "msgidx.bbs"), before["msgidx.bbs"] + fixture::word(11) + "\x05");
  EXPECT_EQ(etest::readFile(base / "msgtoidx.bbs"), before["msgtoidx.bbs"] + fixture::pstring("Bob Receiver", 35));
  EXPECT_EQ(etest::readFile(base / "msgtxt.bbs"),
            before["msgtxt.bbs"] + fixture::textBlock(text.substr(0, 255)) + fixture::textBlock(text.substr(255)));
  HudsonHeader h;
  h.number = 11;
  // The text begins right behind the old blocks: 2560 bytes divided by 256 is block 10.
  h.startBlock = static_cast<unsigned>(before["msgtxt.bbs"].size() / 256);
  h.blocks = 2;
  h.destNet = 463;
  h.destNode = 100;
  h.origNet = 463;
  h.origNode = 7;
  // The message header has no zone fields here; 1 and 2 come from the INTL line of the text.
  h.destZone = 1;
  h.origZone = 2;
  h.cost = 12;
  h.msgAttr = 0x21;
  h.netAttr = 0x42;
  h.board = 5;
  h.time = "14:22";
  h.date = "03-05-97";
  h.to = "Bob Receiver";
  h.from = "Alice Sender";
  h.subject = "Hudson test";
  EXPECT_EQ(etest::readFile(base / "msghdr.bbs"), before["msghdr.bbs"] + fixture::hudsonHeader(h));
  // Adding copies the message into the base and leaves the message file in place.
  EXPECT_TRUE(etest::fileExists(message));
}

TEST_F(Hudson, FirstMessageOfAnEmptyBaseKeepsTheLowestNumber) {
  etest::writeFile(base / "msginfo.bbs", fixture::msginfo(0, 0, 0, {}));
  for (const char *name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) etest::writeFile(base / name, "");
  // With its NUL this text fills one block exactly. An empty block is still expected behind it,
  // because the last block of a text has to be shorter than 255 bytes.
  std::string text = textOf(255);
  fixture::writeMessage(message, netmail(), text);

  ASSERT_EQ(add(200), kBaseAdded);

  // Board n is counted at position n - 1, so the highest board, 200, lands in the last of the 200
  // counters. In the index the same board is the byte 0xC8.
  std::vector<unsigned> boards(200, 0);
  boards[199] = 1;
  // The lowest number stays 0 although the first message gets number 1.
  EXPECT_EQ(etest::readFile(base / "msginfo.bbs"), fixture::msginfo(0, 1, 1, boards));
  EXPECT_EQ(etest::readFile(base / "msgidx.bbs"), fixture::word(1) + "\xC8");
  EXPECT_EQ(etest::readFile(base / "msgtxt.bbs"), fixture::textBlock(text) + fixture::textBlock(""));
  std::string record = etest::readFile(base / "msghdr.bbs");
  ASSERT_EQ(record.size(), 187u);
  // Bytes 8 to 11 of a header record are the start block and the number of blocks, here 0 and 2.
  EXPECT_EQ(record.substr(8, 4), fixture::word(0) + fixture::word(2));
}

struct StampCase {
  const char *date;
  const char *time, *postDate;
};

// Without this, googletest would print the raw bytes of the struct, which are pointers, when a
// case fails.
void PrintTo(const StampCase &c, std::ostream *os) { *os << c.date; }

class HudsonPostStamp : public Hudson, public ::testing::WithParamInterface<StampCase> {};

TEST_P(HudsonPostStamp, ComesFromTheDateText) {
  makeBase();
  MsgHeader h = netmail();
  h.date = GetParam().date;
  fixture::writeMessage(message, h, textOf(10));
  ASSERT_EQ(add(1), kBaseAdded);
  std::string record = newRecord();
  // The time takes bytes 27 to 32 and the date bytes 33 to 41: a length byte and 5 characters,
  // then a length byte and 8 characters.
  EXPECT_EQ(record.substr(27, 15), fixture::pstring(GetParam().time, 5) + fixture::pstring(GetParam().postDate, 8));
}

// The month name is matched in any mix of case and the seconds are dropped, not rounded: 23:59:59
// gives 23:59. A month that is not known becomes 13, and the message is added all the same.
INSTANTIATE_TEST_SUITE_P(Cases, HudsonPostStamp,
                         ::testing::Values(StampCase{"05 Mar 97  14:22:10", "14:22", "03-05-97"},
                                           StampCase{"05 MAR 97  14:22:10", "14:22", "03-05-97"},
                                           StampCase{"31 dec 99  23:59:59", "23:59", "12-31-99"},
                                           StampCase{"05 Xyz 97  00:01:02", "00:01", "13-05-97"}));

TEST_F(Hudson, KeepsTheHeaderNetsWithTheZonesOfTheKludges) {
  makeBase();
  // The INTL line names 100/5 and 50/9 on purpose, while the message header says 463/100 and
  // 463/7. The nets and nodes of the record have to be the header's.
  fixture::writeMessage(message, netmail(), textOf(40, "\001INTL 1:100/5 3:50/9\r"));
  ASSERT_EQ(add(1), kBaseAdded);
  std::string record = newRecord();
  EXPECT_EQ(record.substr(12, 10),
            fixture::word(463) + fixture::word(100) + fixture::word(463) + fixture::word(7) + "\x03\x03");
}

std::string messageName;
int messageOpens = 0;
// The first open of the message succeeds, so that its header and text can be read; the second,
// made for the zones, fails. Other files are opened as usual.
std::FILE *secondMessageOpenFails(const char *name, const char *mode) {
  if (name == messageName && ++messageOpens == 2) return nullptr;
  return std::fopen(name, mode);
}

TEST_F(Hudson, ZonesAreZeroWhenTheMessageCannotBeDescribed) {
  makeBase();
  fixture::writeMessage(message, netmail(), textOf(40, "\001INTL 1:463/100 2:463/7\r"));
  messageName = message;
  // The counter is a global and keeps its value between calls, so it has to start from zero here
  // for the second open to be the one that fails.
  messageOpens = 0;
  ASSERT_EQ(add(1, secondMessageOpenFails), kBaseAdded);
  // Bytes 20 and 21 are the destination and origin zone. Failing to learn them costs only the
  // zones, not the message.
  EXPECT_EQ(newRecord().substr(20, 2), std::string(2, '\0'));
}

// Plays a system whose sharing rules refuse a second open of a file that
// is still open: on Windows by the sharing mode of the open itself; on
// Linux by the process's open descriptors.
#ifndef _WIN32
bool openInThisProcess(const char *name) {
  std::error_code ec;
  // The links in /proc/self/fd show resolved paths, so the name has to be resolved the same way
  // before comparing. A file that does not exist cannot be resolved and counts as not open; fopen
  // then gives the error.
  std::filesystem::path wanted = std::filesystem::canonical(name, ec);
  if (ec) return false;
  for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    // A link that cannot be read gives an empty path, which never equals the wanted one, so the
    // search goes on with the next descriptor.
    if (std::filesystem::read_symlink(fd.path(), linkError) == wanted) return true;
  }
  return false;
}
#endif

std::FILE *exclusiveOpen(const char *name, const char *mode) {
#ifdef _WIN32
  // _SH_DENYRW refuses further opens of the file, for reading or writing, for as long as this
  // stream is open.
  return _fsopen(name, mode, _SH_DENYRW);
#else
  if (openInThisProcess(name)) return nullptr;
  return std::fopen(name, mode);
#endif
}

TEST_F(Hudson, ReadsTheZonesWhenTheHookRefusesASecondOpenOfAnOpenFile) {
#ifndef _WIN32
  // Without the directory openInThisProcess finds nothing and the hook refuses nothing, so the
  // test would pass without showing anything.
  if (!std::filesystem::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd to see open files in";
#endif
  makeBase();
  fixture::writeMessage(message, netmail(), textOf(40, "\001INTL 1:463/100 3:463/7\r"));
  ASSERT_EQ(add(1, exclusiveOpen), kBaseAdded);
  // Zones 1 and 3 can only be read if the message was closed before it was opened again; with the
  // first stream still open the hook refuses the second and both bytes stay zero.
  EXPECT_EQ(newRecord().substr(20, 2), "\x01\x03");
}

TEST_F(Hudson, FullWidthNamesAndSubjectFitTheirStringFields) {
  makeBase();
  MsgHeader h = netmail();
  // Both names are one character longer than the 35 the base has room for and lose their last one;
  // the 72 characters of the subject fit whole.
  h.to = std::string(36, 'T');
  h.from = std::string(36, 'F');
  h.subject = std::string(72, 'S');
  fixture::writeMessage(message, h, textOf(10));
  auto before = snapshot();
  ASSERT_EQ(add(1), kBaseAdded);
  std::string record = newRecord();
  // The three strings take 36, 36 and 73 bytes and reach from byte 42 to the end of the 187-byte
  // record.
  EXPECT_EQ(record.substr(42), fixture::pstring(std::string(35, 'T'), 35) + fixture::pstring(std::string(35, 'F'), 35) +
                                   fixture::pstring(std::string(72, 'S'), 72));
  EXPECT_EQ(etest::readFile(base / "msgtoidx.bbs"),
            before["msgtoidx.bbs"] + fixture::pstring(std::string(35, 'T'), 35));
}

std::vector<std::string> opens;
std::FILE *recordingOpen(const char *name, const char *mode) {
  // Just the file name is kept, because the temporary directory differs from run to run.
  opens.push_back(std::filesystem::path(name).filename().string() + " " + mode);
  return std::fopen(name, mode);
}

TEST_F(Hudson, OpensEveryFileThroughTheHookForReadingAndWriting) {
  makeBase();
  fixture::writeMessage(message, netmail(), textOf(10));
  opens.clear();
  ASSERT_EQ(add(1, recordingOpen), kBaseAdded);
  // The order is part of the expectation. The message comes first and last, which is what lets
  // secondMessageOpenFails hit the zone lookup alone. The mode r+b does not create a missing file.
  EXPECT_EQ(opens, (std::vector<std::string>{"5.msg r+b", "msgtxt.bbs r+b", "msginfo.bbs r+b", "msgidx.bbs r+b",
                                             "msghdr.bbs r+b", "msgtoidx.bbs r+b", "5.msg r+b"}));
}

TEST_F(Hudson, RefusesWithoutChangingTheBase) {
  makeBase();
  fixture::writeMessage(message, netmail(), textOf(10));
  // One snapshot serves all the refused calls below, so a change made by one of them shows at the
  // end.
  auto before = snapshot();
  // Boards run from 1 to 200; the calls try both neighbours of that range and a negative number.
  EXPECT_EQ(add(0), kBaseBadBoard);
  EXPECT_EQ(add(201), kBaseBadBoard);
  EXPECT_EQ(add(-1), kBaseBadBoard);
  EXPECT_EQ(msg2base(nullptr, base.path().c_str(), 1), kBaseNullArgument);
  EXPECT_EQ(msg2base(message.c_str(), nullptr, 1), kBaseNullArgument);
  EXPECT_EQ(msg2base((msgs / "missing.msg").c_str(), base.path().c_str(), 1), kBaseNoMessage);
  // One byte short of the 190-byte header, the file is reported like a message that does not
  // exist.
  etest::writeFile(message, fixture::header(netmail()).substr(0, 189));
  EXPECT_EQ(add(1), kBaseNoMessage);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Hudson, AMissingBaseFileChangesNoneOfTheOthers) {
  makeBase();
  fixture::writeMessage(message, netmail(), textOf(10));
  std::filesystem::remove(base / "msgtoidx.bbs");
  // Taken after the removal, so the comparison also shows that the missing file is not created. By
  // the open order above, msgtoidx.bbs is the last base file opened, when the other four are open
  // already.
  auto before = snapshot();
  EXPECT_EQ(add(1), kBaseCannotOpen);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Hudson, ABaseThatCannotTakeTheMessageIsLeftAsItWas) {
  fixture::writeMessage(message, netmail(), textOf(10));
  // 65535 is the index's number of a deleted message, so 65534 is the last.
  for (const std::string &info : {earlierInfo().substr(0, 405), fixture::msginfo(1, 65534, 8, {5, 0, 0, 0, 3}),
                                  fixture::msginfo(1, 65535, 8, {5, 0, 0, 0, 3})}) {
    // Each round writes the whole base again, so it does not depend on what the round before left.
    // The first info is cut to 405 bytes, one short of its record.
    makeBase(info);
    auto before = snapshot();
    EXPECT_EQ(add(1), kBaseFailed);
    EXPECT_EQ(snapshot(), before);
  }
}

// An editor that rewrote message 4 put its new text behind the others and
// left the old blocks where they were: every block is still some header's.
TEST_F(Hudson, TakesDeletedMessagesAndTextMovedByAnEditorAsTheyAre) {
  fixture::HudsonBase b = earlier();
  // Message 4 has the third header record, behind those of messages 2 and 3.
  const std::size_t moved = 2 * 187;
  // The new text starts at block 10, the first one behind the old text, and has two blocks. The
  // start has to be taken before the next line makes txt longer.
  b.hdr.replace(moved + 8, 4, fixture::word(static_cast<unsigned>(b.txt.size() / 256)) + fixture::word(2));
  b.txt += fixture::textBlock("rewritten by an editor") + fixture::textBlock("");
  b.write(base.path(), earlierInfo());
  fixture::writeMessage(message, netmail(), textOf(10));
  ASSERT_EQ(add(5), kBaseAdded);
  EXPECT_EQ(etest::readFile(base / "msginfo.bbs"), fixture::msginfo(1, 11, 9, {5, 0, 0, 0, 4}));
  // With the two moved blocks the text file holds 12, so the added message starts at block 12.
  EXPECT_EQ(newRecord().substr(8, 2), fixture::word(static_cast<unsigned>(b.txt.size() / 256)));
}

// A base that is not whole or disagrees with its msginfo.bbs, as a torn or
// interleaved write leaves it, made from the sound one of earlier().
struct BrokenBase {
  // It becomes the last part of the test's name, so it has to be unique among the cases and made
  // of letters and digits.
  const char *name;
  // Changes the strings in memory before they are written, so one case can alter several files and
  // msginfo.bbs together.
  std::function<void(std::string &info, fixture::HudsonBase &b)> breakIt;
};

void PrintTo(const BrokenBase &c, std::ostream *os) { *os << c.name; }

class HudsonBrokenBase : public Hudson, public ::testing::WithParamInterface<BrokenBase> {};

TEST_P(HudsonBrokenBase, IsRefusedAndLeftAsItWas) {
  std::string info = earlierInfo();
  fixture::HudsonBase b = earlier();
  GetParam().breakIt(info, b);
  b.write(base.path(), info);
  // The message and the board are valid, so the refusal can only come from the state of the base.
  fixture::writeMessage(message, netmail(), textOf(10));
  auto before = snapshot();
  EXPECT_EQ(add(1), kBaseFailed);
  EXPECT_EQ(snapshot(), before);
}

// n must not be greater than the size of s, or the subtraction wraps around.
void dropBytes(std::string &s, std::size_t n) { s.resize(s.size() - n); }

// The text fields of the header record at index (from 0; -1 the last).
void setText(fixture::HudsonBase &b, int index, unsigned start, unsigned blocks) {
  const std::size_t at = index < 0 ? b.hdr.size() - 187 : 187 * static_cast<std::size_t>(index);
  // Replaces four bytes by four, so the file keeps its length and just this record's text fields
  // change.
  b.hdr.replace(at + 8, 4, fixture::word(start) + fixture::word(blocks));
}

INSTANTIATE_TEST_SUITE_P(Cases, HudsonBrokenBase,
                         ::testing::Values(BrokenBase{"TextShortOfAWholeBlock",
                                                      [](std::string &, fixture::HudsonBase &b) {
                                                        // 2460 bytes are left: nine whole blocks and 156
                                                        // bytes of the tenth.
                                                        dropBytes(b.txt, 100);
                                                      }},
                                           BrokenBase{
                                               "TextEndsBeforeTheLastMessage",
                                               [](std::string &, fixture::HudsonBase &b) { dropBytes(b.txt, 256); }},
                                           BrokenBase{"IndexEndsInAPartialRecord",
                                                      [](std::string &, fixture::HudsonBase &b) { b.idx += "\x0B"; }},
                                           BrokenBase{
                                               "AddresseeIndexEndsInAPartialRecord",
                                               [](std::string &, fixture::HudsonBase &b) { dropBytes(b.toidx, 1); }},
                                           BrokenBase{
                                               "HeadersEndInAPartialRecord",
                                               [](std::string &, fixture::HudsonBase &b) { dropBytes(b.hdr, 1); }},
                                           BrokenBase{"LastHeaderMissing", [](std::string &,
                                                                              fixture::HudsonBase &
                                                                                  b) { dropBytes(b.hdr, 187); }},
                                           BrokenBase{"LastHeadersInAnotherOrderThanTheIndex",
                                                      [](std::string &, fixture::HudsonBase &b) {
                                                        // Messages 9 and 10 change places in the headers
                                                        // while the index keeps its order. The size of the
                                                        // file stays right, so only comparing the records
                                                        // shows the difference.
                                                        std::string last = b.hdr.substr(b.hdr.size() - 187),
                                                                    before = b.hdr.substr(b.hdr.size() - 374, 187);
                                                        b.hdr = b.hdr.substr(0, b.hdr.size() - 374) + last + before;
                                                      }},
                                           BrokenBase{"CountAboveTheIndex",
                                                      [](std::string &info, fixture::HudsonBase &) {
                                                        // The boards add up to the wrong total, 5 + 4 = 9,
                                                        // so msginfo.bbs agrees with itself and the fault
                                                        // shows only against the eight messages of the
                                                        // index.
                                                        info = fixture::msginfo(1, 10, 9, {5, 0, 0, 0, 4});
                                                      }},
                                           BrokenBase{"CountBelowTheIndex",
                                                      [](std::string &info, fixture::HudsonBase &) {
                                                        // Here too the boards match the total, 4 + 3 = 7,
                                                        // one below the index.
                                                        info = fixture::msginfo(1, 10, 7, {4, 0, 0, 0, 3});
                                                      }},
                                           BrokenBase{"BoardsCountedOnAnotherBoard",
                                                      [](std::string &info, fixture::HudsonBase &) {
                                                        // The total of 8 is right; one message of board 1 is
                                                        // counted on board 5.
                                                        info = fixture::msginfo(1, 10, 8, {4, 0, 0, 0, 4});
                                                      }},
                                           BrokenBase{"HighestNumberBelowTheIndex",
                                                      [](std::string &info, fixture::HudsonBase &) {
                                                        // The index holds message 10, so numbering on from 9
                                                        // would give 10 a second time.
                                                        info = fixture::msginfo(1, 9, 8, {5, 0, 0, 0, 3});
                                                      }},
                                           BrokenBase{"IndexOfABoardOutsideTheBase",
                                                      [](std::string &, fixture::HudsonBase &b) {
                                                        // The last byte of the index is the board of message
                                                        // 10, and 0 lies below the first board.
                                                        b.idx[b.idx.size() - 1] = '\0';
                                                      }},
                                           BrokenBase{"LastHeaderWithoutTextBlocks",
                                                      [](std::string &, fixture::HudsonBase &b) {
                                                        // The header points just behind the text and claims
                                                        // no blocks, so the two blocks of message 10 belong
                                                        // to no header.
                                                        setText(b, -1, static_cast<unsigned>(b.txt.size() / 256), 0);
                                                      }},
                                           BrokenBase{"TextBlockNoHeaderAccountsFor",
                                                      [](std::string &, fixture::HudsonBase &b) {
                                                        // Block 10 is whole but lies behind the text of the
                                                        // last header, as if a program had stopped between
                                                        // writing the text and the header.
                                                        b.txt += fixture::textBlock("whose header is yet to come");
                                                      }},
                                           BrokenBase{"HeaderFurtherUpPointsOutsideTheText",
                                                      [](std::string &, fixture::HudsonBase &b) {
                                                        // Index 1 is message 3. Block 10 is the first one
                                                        // past the end, since the blocks run from 0 to 9.
                                                        // The last header stays right, so looking at that
                                                        // one alone would not find this.
                                                        setText(b, 1, static_cast<unsigned>(b.txt.size() / 256), 1);
                                                      }},
                                           BrokenBase{"TextWithoutAnyMessage",
                                                      [](std::string &info, fixture::HudsonBase &b) {
                                                        // The index and headers are empty and the counts are
                                                        // zero, so they agree; just the single text block
                                                        // has no message.
                                                        b = fixture::HudsonBase();
                                                        b.txt = fixture::textBlock("orphan");
                                                        info = fixture::msginfo(0, 0, 0, {});
                                                      }},
                                           BrokenBase{"InfoLongerThanItsRecord",
                                                      [](std::string &info, fixture::HudsonBase &) { info += '\0'; }}),
                         [](const ::testing::TestParamInfo<BrokenBase> &p) { return std::string(p.param.name); });

TEST_F(Hudson, AFullTextFileIsLeftAsItWas) {
  makeBase();
  fixture::writeMessage(message, netmail(), textOf(10));
  // A start block is a 16-bit word, so 65535 is the last block it can name. The file holds blocks
  // 0 to 65535, 16777216 bytes, and the next text would have to start at 65536.
  const std::uintmax_t blocksOf16Bits = 65536u * 256u;
  std::filesystem::resize_file(base / "msgtxt.bbs", blocksOf16Bits);
  std::string info = etest::readFile(base / "msginfo.bbs");
  EXPECT_EQ(add(1), kBaseFailed);
  EXPECT_EQ(std::filesystem::file_size(base / "msgtxt.bbs"), blocksOf16Bits);
  EXPECT_EQ(etest::readFile(base / "msginfo.bbs"), info);
  EXPECT_EQ(std::filesystem::file_size(base / "msghdr.bbs"), earlier().hdr.size());
}

// Hands out a stream of the named base file that cannot be written.
std::string sabotaged;
// The stream opens and reads normally, so the call gets past its opens and checks and fails at the
// first write to this file.
std::FILE *sabotagingOpen(const char *name, const char *mode) {
  if (std::filesystem::path(name).filename() == sabotaged) return std::fopen(name, "rb");
  return std::fopen(name, mode);
}

class HudsonRollback : public Hudson, public ::testing::WithParamInterface<const char *> {};

TEST_P(HudsonRollback, PutsAllFiveFilesBackWhenAWriteFails) {
  makeBase();
  // 600 bytes make three blocks, of 255, 255 and 90 bytes, so there is more than one block to take
  // back.
  fixture::writeMessage(message, netmail(), textOf(600, "\001INTL 1:463/100 2:463/7\r"));
  auto before = snapshot();
  sabotaged = GetParam();
  EXPECT_EQ(add(5, sabotagingOpen), kBaseFailed);
  // Whatever was written to the other files before the failure has to be undone, in length as well
  // as in content.
  EXPECT_EQ(snapshot(), before);
}

// Failing each file in turn stops the update at different points, so the rollback is tried with
// different sets of files already changed.
INSTANTIATE_TEST_SUITE_P(EachFile, HudsonRollback,
                         ::testing::Values("msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msgtxt.bbs", "msghdr.bbs"));

}  // namespace
