/*
 * Checks how messageInfo reads a message file's fixed header and the kludge lines in its text, and
 * how str2attr and fido___set_add_flags turn letters and words into flag bits. For the message
 * tests, netmail makes a header, describe writes it with a text to a file and calls messageInfo,
 * and the outputs land in an Info for comparison. The parameterised suites keep their cases in
 * tables, one row per rule. The failure and hook tests call messageInfo themselves, because they
 * need preset outputs or an open function of their own.
 */
#include "msglib/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/msglib/fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixture::MsgHeader;

// The outputs of one messageInfo call. The character arrays start uninitialised, so a test asserts
// that result is 0 before it reads them.
struct Info {
  // Neither 0 (success) nor 1 (failure), so a result that was never set passes for neither.
  int result = -1;
  char header[190];
  // One byte of each array goes to the ending NUL, which leaves 35, 35, 71, 49 and 99 characters;
  // the tests of cut values rely on these sizes.
  char to[36], from[36], subject[72], msgid[50], pid[100];
  Addr dest, orig, intl;
  std::uint16_t attr = 0, xflags = 0;
  std::int32_t status = 0;
};

// Describes a message file made of h and text with every output buffer.
void describe(const MsgHeader &h, const std::string &text, Info &info, int defaultZone = 2) {
  etest::TempDir dir;
  std::string name = dir / "1.msg";
  fixture::writeMessage(name, h, text);
  // Compared again after the call, because messageInfo must leave the process's working directory
  // as it found it.
  std::string before = etest::currentDirectory();
  // The null sits in the place of the open hook, so no hook is used here. The last argument is the
  // zone for addresses that get none from the text.
  info.result = messageInfo(name.c_str(), info.header, info.to, info.from, info.subject, info.msgid, info.pid,
                            info.dest, info.orig, info.intl, info.attr, info.xflags, info.status, nullptr, defaultZone);
  EXPECT_EQ(etest::currentDirectory(), before);
}

// The destination comes before the origin, and all four numbers have one type, so a swapped pair
// still compiles. No zone or point is set here: the address cases get them from the kludges or the
// default zone.
MsgHeader netmail(unsigned destNet, unsigned destNode, unsigned origNet, unsigned origNode) {
  MsgHeader h;
  h.from = "Alice";
  h.to = "Bob";
  h.subject = "Hello";
  h.destNet = destNet;
  h.destNode = destNode;
  h.origNet = origNet;
  h.origNode = origNode;
  return h;
}

// Makes a std::string so that EXPECT_EQ compares characters and not pointers. A point of 0 is left
// out: 2:463/7, but 9:9/9.9.
std::string text(Addr &a) { return static_cast<char *>(a); }

TEST(MessageInfo, ReadsTheHeaderFieldsAndTheKludgeValues) {
  MsgHeader h = netmail(463, 100, 463, 7);
  h.attr = 0x0181;
  h.cost = 5;
  Info info;
  describe(h, "\001PID: Echotrail 1.0\r\001MSGID: 2:463/7 0badcafe\rBody\r", info);
  ASSERT_EQ(info.result, 0);
  // The length is given because the header is 190 raw bytes, in which a NUL would otherwise end
  // the string early.
  EXPECT_EQ(std::string(info.header, 190), fixture::header(h));
  EXPECT_STREQ(info.to, "Bob");
  EXPECT_STREQ(info.from, "Alice");
  EXPECT_STREQ(info.subject, "Hello");
  EXPECT_STREQ(info.msgid, "2:463/7 0badcafe");
  EXPECT_STREQ(info.pid, "Echotrail 1.0");
  EXPECT_EQ(info.attr, 0x0181);
  EXPECT_EQ(info.xflags, 0);
}

struct AddressCase {
  // Also becomes part of the test's name, so it must be unique in its table and made of letters
  // and digits.
  const char *name;
  unsigned destNet, destNode, origNet, origNode;
  std::string text;
  int defaultZone;
  // Expected addresses as text() writes them; an intl of 0:0/0 means that the text names no final
  // destination other than the header's.
  const char *dest, *orig, *intl;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const AddressCase &c, std::ostream *os) { *os << c.name; }

class MessageAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(MessageAddresses, AreCompletedFromTheKludges) {
  const AddressCase &c = GetParam();
  Info info;
  describe(netmail(c.destNet, c.destNode, c.origNet, c.origNode), c.text, info, c.defaultZone);
  ASSERT_EQ(info.result, 0);
  EXPECT_EQ(text(info.dest), c.dest);
  EXPECT_EQ(text(info.orig), c.orig);
  EXPECT_EQ(text(info.intl), c.intl);
}

// An INTL destination with the header's net and node only supplies the zone; another one goes to
// intl and takes the TOPT point, as in 1:100/5.3. An INTL with one address gives no zone itself,
// but lets a MSGID give it if its net, node and written point match the origin: 3:50/7.0 does,
// 3:50/7.1 and 3:50/7 do not. Numbers keep 16 bits: 65539 is 65536 + 3, so point 3. The long row
// of nines has its low 16 bits all set, hence 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageAddresses,
    ::testing::Values(AddressCase{"IntlNamesTheHeaderDestination", 463, 100, 463, 7, "\001INTL 1:463/100 2:463/7\rHi\r",
                                  2, "1:463/100", "2:463/7", "0:0/0"},
                      AddressCase{"IntlNamesAnotherFinalDestination", 463, 1, 463, 7,
                                  "\001TOPT 3\r\001INTL 1:100/5 2:50/7\rHi\r", 2, "2:463/1", "2:50/7", "1:100/5.3"},
                      AddressCase{"PointsFromFmptAndTopt", 463, 100, 463, 7,
                                  "\001FMPT 2\r\001TOPT 3\r\001INTL 2:463/100 2:463/7\r", 2, "2:463/100.3", "2:463/7.2",
                                  "0:0/0"},
                      AddressCase{"NoIntlTakesTheDefaultZoneAndIgnoresMsgid", 50, 1, 50, 7,
                                  "\001MSGID: 3:50/7.0 12345678\r", 2, "2:50/1", "2:50/7", "0:0/0"},
                      AddressCase{"CallerGivesTheDefaultZone", 50, 1, 50, 7, "Hi\r", 5, "5:50/1", "5:50/7", "0:0/0"},
                      AddressCase{"ShortIntlTakesTheZoneOfAMatchingMsgid", 50, 1, 50, 7,
                                  "\001INTL 1:100/5\r\001MSGID: 3:50/7.0 12345678\r", 2, "3:50/1", "3:50/7", "0:0/0"},
                      AddressCase{"MsgidOfAnotherPointGivesNoZone", 50, 1, 50, 7,
                                  "\001INTL 1:100/5\r\001MSGID: 3:50/7.1 12345678\r", 2, "2:50/1", "2:50/7", "0:0/0"},
                      AddressCase{"MsgidWithoutPointGivesNoZone", 50, 1, 50, 7,
                                  "\001INTL 1:100/5\r\001MSGID: 3:50/7 12345678\r", 2, "2:50/1", "2:50/7", "0:0/0"},
                      AddressCase{"NumbersKeepTheirLow16Bits", 463, 100, 463, 7,
                                  "\001TOPT 65539\r\001INTL 65537:463/100 2:463/7\r", 2, "1:463/100.3", "2:463/7",
                                  "0:0/0"},
                      AddressCase{"HugeNumbersAreReadWithoutOverflow", 463, 100, 463, 7,
                                  "\001TOPT 99999999999999999999999\r\001INTL 2:463/100 2:463/7\r", 2,
                                  "2:463/100.65535", "2:463/7", "0:0/0"},
                      AddressCase{"KludgeValuesDoNotContinueOnTheNextLine", 463, 100, 463, 7, "\001TOPT \r5\r", 2,
                                  "2:463/100", "2:463/7", "0:0/0"},
                      AddressCase{"GarbledKludgesKeepTheHeaderAddresses", 463, 100, 463, 7,
                                  "\001TOPT x\r\001INTL 1:2/x 3:4/5\r", 2, "2:463/100", "2:463/7", "0:0/0"}),
    [](const ::testing::TestParamInfo<AddressCase> &p) { return std::string(p.param.name); });

struct FlagsCase {
  const char *name;
  unsigned headerAttr;
  std::string text;
  // The whole words expected after the call, header bits included, not just the bits that the text
  // adds.
  unsigned attr, xflags;
};

void PrintTo(const FlagsCase &c, std::ostream *os) { *os << c.name; }

class MessageFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(MessageFlags, ComeFromTheHeaderAndTheFirstFlagsLine) {
  const FlagsCase &c = GetParam();
  MsgHeader h = netmail(1, 2, 3, 4);
  h.attr = c.headerAttr;
  Info info;
  describe(h, c.text, info);
  ASSERT_EQ(info.result, 0);
  EXPECT_EQ(info.attr, c.attr);
  EXPECT_EQ(info.xflags, c.xflags);
}

// The first sixteen words of the longest row fill xflags from bit 0 upwards, so DIR IMM gives
// 0x0001 + 0x0002; the other nine go to attr and together make 0x1ABB. RCV is an xflags word,
// 0x0080, and leaves attr alone. A word also counts inside a longer one, as in XDIRX, but lower
// case does not, and words in ordinary text set nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFlags,
    ::testing::Values(FlagsCase{"ExtendedWords", 0x0100, "\001FLAGS DIR IMM\rHi\r", 0x0100, 0x0003},
                      FlagsCase{"AttributeWordOnTopOfTheHeader", 0x0100, "\001FLAGS PVT\r", 0x0101, 0},
                      FlagsCase{"RcvIsNotTheReceivedBit", 0, "\001FLAGS RCV\r", 0, 0x0080},
                      FlagsCase{"OnlyUpToTheLineEnd", 0, "\001FLAGS DIR\rIMM PVT\r", 0, 0x0001},
                      FlagsCase{"LastLineWithoutLineEnd", 0,
                                "Hi\r\001"
                                "FLAGS LET HLD",
                                0x0200, 0x8000},
                      FlagsCase{"InsideLongerWordsButCaseSensitive", 0, "\001FLAGS XDIRX imm\r", 0, 0x0001},
                      FlagsCase{"AllTwentyFive", 0,
                                "\001FLAGS DIR IMM KFS TFS CFM FPU ZON RCV HUB A/S XMA LOK HIR COV SIG LET PVT "
                                "HLD CRA K/S SNT FIL FRQ RRQ TRS\r",
                                0x1ABB, 0xFFFF},
                      FlagsCase{"NoFlagsKludge", 0x0002, "DIR IMM\r", 0x0002, 0}),
    [](const ::testing::TestParamInfo<FlagsCase> &p) { return std::string(p.param.name); });

struct StatusCase {
  const char *name;
  std::string text;
  std::int32_t status;
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

class MessageStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(MessageStatus, DescribesTheText) {
  Info info;
  describe(netmail(1, 2, 3, 4), GetParam().text, info);
  ASSERT_EQ(info.result, 0);
  // The whole value is compared, so a row's text must not set a second bit by accident.
  EXPECT_EQ(info.status, GetParam().status);
}

// A short first line, then count lines of length characters, each with its CR. Callers append a
// last line without CR where they need one.
std::string lines(int count, std::size_t length) {
  std::string out = "first\r";
  for (int i = 0; i < count; i++) out += std::string(length, 'x') + "\r";
  return out;
}

// Bit 0x1 means that only kludges follow the first line, which itself may be ordinary text. Bit
// 0x2 needs twenty long lines ended by CR: 61 characters are long enough, 40 are not, and nineteen
// plus an unended one stay at 0. An unended last line still clears 0x1, which is why the garbage
// rows give exactly 0x4. ENC counts only with a CR or colon after it, so neither the end of the
// text nor ENCODING will do.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageStatus,
    ::testing::Values(StatusCase{"OnlyKludgesAfterTheFirstLine", "Any first line\r\001PID: x\r\001MSGID: y\r", 0x1},
                      StatusCase{"LineFeedsAfterCrAreNoLines", "first\r\n\001PID: x\r", 0x1},
                      StatusCase{"OneOrdinaryLineClearsIt", "\001PID: x\r\001MSGID: y\rHello\r", 0},
                      StatusCase{"TwentyLinesOf61", lines(20, 61) + "end", 0x2},
                      StatusCase{"TwentyLinesOf40", lines(20, 40) + "end", 0},
                      StatusCase{"NineteenLinesOf61", lines(19, 61) + "end", 0},
                      StatusCase{"LastLineNeedsItsCr", lines(19, 61) + std::string(61, 'x'), 0},
                      StatusCase{"EncFollowedByCr",
                                 "first\r\001"
                                 "ENC\rgarbage",
                                 0x4},
                      StatusCase{"EncFollowedByColon",
                                 "first\r\001"
                                 "ENC: x\rgarbage",
                                 0x4},
                      StatusCase{"EncAtTheVeryEnd",
                                 "first\rtext\001"
                                 "ENC",
                                 0},
                      StatusCase{"EncInsideALongerKludge",
                                 "first\r\001"
                                 "ENCODING x\rtext",
                                 0}),
    [](const ::testing::TestParamInfo<StatusCase> &p) { return std::string(p.param.name); });

TEST(MessageInfo, FullWidthHeaderFieldsAreCutToTheirBuffers) {
  MsgHeader h = netmail(1, 2, 3, 4);
  // As long as the buffer itself, so the last character must give way to the NUL: 36 become 35,
  // and the subject's 72 become 71.
  h.from = std::string(36, 'F');
  h.to = std::string(36, 'T');
  h.subject = std::string(72, 'S');
  Info info;
  describe(h, "", info);
  ASSERT_EQ(info.result, 0);
  EXPECT_EQ(std::string(info.from), std::string(35, 'F'));
  EXPECT_EQ(std::string(info.to), std::string(35, 'T'));
  EXPECT_EQ(std::string(info.subject), std::string(71, 'S'));
  // Without the kludges the buffers hold empty strings; they are not left unset.
  EXPECT_STREQ(info.msgid, "");
  EXPECT_STREQ(info.pid, "");
}

struct ValueCase {
  const char *name;
  std::string text;
  std::string msgid, pid;
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

class MessageKludgeValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MessageKludgeValues, StayWithinTheirLineAndBuffer) {
  Info info;
  describe(netmail(1, 2, 3, 4), GetParam().text, info);
  ASSERT_EQ(info.result, 0);
  EXPECT_EQ(info.msgid, GetParam().msgid);
  EXPECT_EQ(info.pid, GetParam().pid);
}

// Blanks before a value are skipped, but those inside it stay, as in the two before 12. The MSGID
// serial ends at CR or after eight bytes, so 0123456789 gives 01234567. A long address alone can
// fill the buffer: of 60 letters 49 remain and the serial is lost. A PID ends at CR, at the next
// \001 or at 99 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageKludgeValues,
    ::testing::Values(ValueCase{"MsgidAtTheVeryEnd", "Hi\r\001MSGID: 2:463/7 12", "2:463/7 12", ""},
                      ValueCase{"MsgidSerialStopsAtCr", "\001MSGID:   2:463/7  12\rHello there", "2:463/7  12", ""},
                      ValueCase{"MsgidSerialIsEightBytes", "\001MSGID: 2:463/7 0123456789\r", "2:463/7 01234567", ""},
                      ValueCase{"MsgidIsCutAt49", "\001MSGID: " + std::string(60, 'a') + " 12345678\r",
                                std::string(49, 'a'), ""},
                      ValueCase{"PidAtTheVeryEnd", "Hi\r\001PID:  Tool 2", "", "Tool 2"},
                      ValueCase{"PidStopsAtTheNextKludge", "\001PID:Tool\001MSGID: 1:2/3 aa\r", "1:2/3 aa", "Tool"},
                      ValueCase{"PidIsCutAt99", "\001PID: " + std::string(120, 'p') + "\r", "", std::string(99, 'p')}),
    [](const ::testing::TestParamInfo<ValueCase> &p) { return std::string(p.param.name); });

TEST(MessageInfo, ExaminesOnlyTheFirst64000BytesOfTheText) {
  const std::string kludge = "\001MSGID: 2:1/2 1234";
  // The 6 is the length of the first line with its CR. The padding makes the kludge's last byte
  // the 64000th of the text, so the value must still be read whole.
  std::string exact = "first\r" + std::string(64000 - 6 - kludge.size(), 'x') + kludge;
  ASSERT_EQ(exact.size(), 64000u);
  Info info;
  describe(netmail(1, 2, 3, 4), exact, info);
  ASSERT_EQ(info.result, 0);
  EXPECT_STREQ(info.msgid, "2:1/2 1234");
  EXPECT_EQ(info.status, 0);

  Info longer;
  // Here 63996 bytes precede the kludge, so just \001MSG lies within the limit and no MSGID is
  // found. The ENC after it lies wholly beyond and must not set its bit.
  std::string beyond = "first\r" + std::string(64000 - 6 - 4, 'x') + kludge + "\001ENC\r";
  describe(netmail(1, 2, 3, 4), beyond, longer);
  ASSERT_EQ(longer.result, 0);
  EXPECT_STREQ(longer.msgid, "");
  EXPECT_EQ(longer.status & kStatusEncrypted, 0);
}

TEST(MessageInfo, FailsOnAMissingFileOrAShortHeaderTouchingOnlyIntlAndStatus) {
  etest::TempDir dir;
  std::string shortFile = dir / "2.msg";
  // One byte less than the 190 of a full header. The other name in the loop, 1.msg, is never
  // written and stands for the missing file.
  etest::writeFile(shortFile, fixture::header(netmail(1, 2, 3, 4)).substr(0, 189));
  for (const std::string &name : {dir / "1.msg", shortFile}) {
    Addr dest, orig, intl;
    // Each output gets a value of its own, so that one overwritten or mixed up with another shows.
    dest.set(9, 9, 9, 9);
    orig.set(8, 8, 8, 8);
    intl.set(7, 7, 7, 7);
    std::uint16_t attr = 0x55, xflags = 0x66;
    std::int32_t status = 0x7;
    char to[36] = "unchanged";
    // Null is accepted for the text buffers a caller does not want. The hook and the zone are left
    // to their defaults.
    EXPECT_EQ(messageInfo(name.c_str(), nullptr, to, nullptr, nullptr, nullptr, nullptr, dest, orig, intl, attr, xflags,
                          status),
              1);
    EXPECT_STREQ(to, "unchanged");
    EXPECT_EQ(text(dest), "9:9/9.9");
    EXPECT_EQ(text(orig), "8:8/8.8");
    // intl and status are cleared even when the call fails, so a caller cannot keep earlier values
    // in them; the other outputs keep theirs.
    EXPECT_EQ(text(intl), "0:0/0");
    EXPECT_EQ(attr, 0x55);
    EXPECT_EQ(xflags, 0x66);
    EXPECT_EQ(status, 0);
  }
}

// A plain function pointer carries no data of its own, so the hook leaves the mode here for the
// test to read.
std::string lastMode;
std::FILE *recordingOpen(const char *name, const char *mode) {
  lastMode = mode;
  return std::fopen(name, mode);
}

TEST(MessageInfo, OpensThroughTheHookForReadingAndWriting) {
  etest::TempDir dir;
  std::string name = dir / "1.msg";
  fixture::writeMessage(name, netmail(1, 2, 3, 4), "Hi\r");
  Addr dest, orig, intl;
  std::uint16_t attr = 0, xflags = 0;
  std::int32_t status = 0;
  // Emptied first, so that a hook that is never called fails the comparison below.
  lastMode.clear();
  EXPECT_EQ(messageInfo(name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dest, orig, intl, attr,
                        xflags, status, recordingOpen),
            0);
  EXPECT_EQ(lastMode, "r+b");
  // No zone is passed, so the 2 is messageInfo's own default.
  EXPECT_EQ(text(dest), "2:1/2");
}

struct AttrCase {
  const char *letters;
  unsigned attr, xflags;
};

void PrintTo(const AttrCase &c, std::ostream *os) { *os << (c.letters ? c.letters : "null"); }

class Str2Attr : public ::testing::TestWithParam<AttrCase> {};

TEST_P(Str2Attr, MapsLettersOntoTheTwoWords) {
  // Bits set beforehand show that str2attr replaces both words instead of adding to them.
  std::uint16_t attr = 0xAAAA, xflags = 0xAAAA;
  str2attr(GetParam().letters, &attr, &xflags);
  EXPECT_EQ(attr, GetParam().attr);
  EXPECT_EQ(xflags, GetParam().xflags);
}

// Case makes no difference: p, c and K give 0x0001 + 0x0002 + 0x0080 = 0x0083, and d gives 0x0001
// in xflags. Null, an empty string and characters without a meaning leave both words 0.
INSTANTIATE_TEST_SUITE_P(Cases, Str2Attr,
                         ::testing::Values(AttrCase{"pcKd", 0x0083, 0x0001}, AttrCase{nullptr, 0, 0},
                                           AttrCase{"", 0, 0}, AttrCase{"PCYSATOKLHFQRUG", 0xFBFF, 0},
                                           AttrCase{"DIENWXZVB0MJ1234", 0, 0xFFFF}, AttrCase{"56789 !-/\xE9\xC4", 0, 0},
                                           AttrCase{"y", 0x0004, 0}));

TEST(SetAddFlags, AddsTheBitsOfTheWordsAndKeepsTheOldOnes) {
  std::uint16_t xflags = 0x8000, attr = 0x0100;
  // xflags comes before attr here, the reverse of str2attr; both are pointers to the same type, so
  // the compiler does not notice a swap.
  fido___set_add_flags("DIR IMM", &xflags, &attr);
  EXPECT_EQ(xflags, 0x8003);
  EXPECT_EQ(attr, 0x0100);
  // K/S and RCV have the same value, 0x0080, but in different words: attr becomes 0x0100 + 0x0001
  // + 0x0080 = 0x0181, and xflags 0x8003 + 0x0080 = 0x8083.
  fido___set_add_flags("PVT K/S RCV", &xflags, &attr);
  EXPECT_EQ(xflags, 0x8083);
  EXPECT_EQ(attr, 0x0181);
  // HUB is found inside the longer word and adds 0x0100 to xflags.
  fido___set_add_flags("dir XHUBX", &xflags, &attr);
  EXPECT_EQ(xflags, 0x8183);
}

}  // namespace
