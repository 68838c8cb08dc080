/*
 * Checks how Addr turns text into four 16-bit numbers and back, and how fido___maxmsgin finds the
 * highest message number in a directory. Tables of cases feed one test body each for parsing and
 * for directories, while plain tests take an Addr through set, conversion, copying and destroy.
 * What links those steps is the text member: the conversion to char * fills it, and set,
 * assignment and destroy leave it null. The directory tests also hold the call to leaving the
 * current directory as it was.
 */
#include "msglib/addr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct ParseCase {
  const char *input;
  unsigned zone, net, node, point;
};

// GoogleTest calls this to name a case. It quotes the text, so tabs and line ends stay readable,
// and keeps a null input apart from an empty one.
void PrintTo(const ParseCase &c, std::ostream *os) {
  *os << (c.input ? ::testing::PrintToString(std::string(c.input)) : "null");
}

class AddrParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AddrParse, StoresTheNumbersOfTheTextForm) {
  const ParseCase &c = GetParam();
  Addr a;
  // Starts from 99 in every field, so a refused text passes only if set really writes the zeros.
  a.set(99, 99, 99, 99);
  a.set(c.input);
  EXPECT_EQ(a.z(), c.zone);
  EXPECT_EQ(a.n(), c.net);
  EXPECT_EQ(a.f(), c.node);
  EXPECT_EQ(a.p(), c.point);
}

// Both numbers are worth 2; only their length differs. 39 digits are taken and 40 refuse the whole
// address, in the point as in the zone. The cases hold pointers into these strings, which
// therefore live at namespace scope.
const std::string k39Digits = std::string(38, '0') + "2";
const std::string k40Digits = std::string(39, '0') + "2";
const std::string kZone39 = k39Digits + ":463/100";
const std::string kZone40 = k40Digits + ":463/100";
const std::string kPoint40 = "2:463/100." + k40Digits;

// Numbers keep their low 16 bits: 65536 gives 0, 70000 gives 70000 - 65536 = 4464 and 65537 gives
// 1. Text after a complete address is ignored, but a missing zone, a sign or a space inside gives
// all zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddrParse,
    ::testing::Values(ParseCase{"  2:463/100.7", 2, 463, 100, 7}, ParseCase{"2:463/100", 2, 463, 100, 0},
                      ParseCase{"2:463/100.", 2, 463, 100, 0}, ParseCase{"\t\r\n\v\f1:2/3", 1, 2, 3, 0},
                      ParseCase{"2:463/100.7 and more", 2, 463, 100, 7}, ParseCase{"2:463/100@fidonet", 2, 463, 100, 0},
                      ParseCase{"65536:1/2", 0, 1, 2, 0}, ParseCase{"70000:1/2.65537", 4464, 1, 2, 1},
                      ParseCase{"2:463", 0, 0, 0, 0}, ParseCase{"463/100", 0, 0, 0, 0},
                      ParseCase{"-2:463/100", 0, 0, 0, 0}, ParseCase{"2: 463/100", 0, 0, 0, 0},
                      ParseCase{"2::463/100", 0, 0, 0, 0}, ParseCase{"", 0, 0, 0, 0}, ParseCase{nullptr, 0, 0, 0, 0},
                      ParseCase{kZone39.c_str(), 2, 463, 100, 0}, ParseCase{kZone40.c_str(), 0, 0, 0, 0},
                      ParseCase{kPoint40.c_str(), 0, 0, 0, 0}));

TEST(Addr, TextFormShowsThePointOnlyWhenItIsNotZero) {
  Addr a;
  EXPECT_STREQ(static_cast<char *>(a), "0:0/0");
  a.set("  2:463/100.7");
  EXPECT_STREQ(static_cast<char *>(a), "2:463/100.7");
  // Without a fourth number the point becomes 0, so the .7 set before is gone.
  a.set(2, 463, 100);
  EXPECT_STREQ(static_cast<char *>(a), "2:463/100");
  a.set(65535, 65535, 65535, 65535);
  EXPECT_STREQ(static_cast<char *>(a), "65535:65535/65535.65535");
}

TEST(Addr, SetKeepsTheLow16BitsAndReleasesTheText) {
  Addr a;
  a.set(4, 5, 6, 7);
  // Makes the text exist first; otherwise the null check after the next set would prove nothing.
  ASSERT_NE(static_cast<char *>(a), nullptr);
  a.set(65537, 0x1FFFF, 3, 65536);
  EXPECT_EQ(a.text, nullptr);
  EXPECT_EQ(a.z(), 1);
  EXPECT_EQ(a.n(), 65535);
  EXPECT_EQ(a.f(), 3);
  EXPECT_EQ(a.p(), 0);
  a.set(1, 2, 3);
  EXPECT_STREQ(static_cast<char *>(a), "1:2/3");
}

TEST(Addr, TextIsRewrittenFromTheNumbersOnEveryCall) {
  Addr a;
  a.set(1, 2, 3);
  char *first = a;
  a.point = 9;
  char *second = a;
  // The text is rewritten in place, so first now reads "1:2/3.9" too. A caller who needs the old
  // text must copy it before converting again.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "1:2/3.9");
  a.destroy();
  EXPECT_EQ(a.text, nullptr);
  EXPECT_EQ(a.p(), 9);
}

TEST(Addr, CopiesTakeTheNumbersButNeverTheText) {
  Addr a;
  a.set(2, 463, 7, 1);
  char *own = a;
  Addr b;
  b.set(1, 1, 1);
  char *old = b;
  // b must own a text before the assignment, to show that it gives that text up and does not take
  // over a's pointer. Two objects with one text would both release it.
  ASSERT_NE(old, nullptr);
  b = a;
  EXPECT_EQ(b.text, nullptr);
  EXPECT_EQ(a.text, own);
  EXPECT_STREQ(static_cast<char *>(b), "2:463/7.1");
  Addr c(a);
  EXPECT_EQ(c.text, nullptr);
  EXPECT_STREQ(static_cast<char *>(c), "2:463/7.1");
  // Assigns b to itself through a reference; the numbers must survive it.
  const Addr &same = b;
  b = same;
  EXPECT_STREQ(static_cast<char *>(b), "2:463/7.1");
}

struct MaxCase {
  std::vector<std::string> files;
  std::int32_t highest;
};

void PrintTo(const MaxCase &c, std::ostream *os) {
  for (const std::string &f : c.files) *os << f << " ";
}

class MaxMsgIn : public ::testing::TestWithParam<MaxCase> {};

TEST_P(MaxMsgIn, FindsTheHighestLeadingNumberOfTheMsgFiles) {
  etest::TempDir dir;
  for (const std::string &name : GetParam().files) etest::writeFile(dir / name, "x");
  // Taken before the call, as the function might change the current directory to do its work.
  std::string before = etest::currentDirectory();
  EXPECT_EQ(fido___maxmsgin(dir.path().c_str()), GetParam().highest);
  EXPECT_EQ(etest::currentDirectory(), before);
}

// The leading digits count, so "12abc.msg" is 12, and .MSG is as good as .msg. 99999999999 does
// not fit in 32 bits and is passed over. 4294967294 does fit and comes back as -2, 4294967295 as
// -1, the same value as a failure.
INSTANTIATE_TEST_SUITE_P(Cases, MaxMsgIn,
                         ::testing::Values(MaxCase{{"1.msg", "0007.msg", "readme.msg"}, 7}, MaxCase{{}, 0},
                                           MaxCase{{"readme.msg", "8.txt", "9.msg.bak"}, 0},
                                           MaxCase{{"12abc.msg", "3.msg"}, 12}, MaxCase{{"5.MSG", "2.msg"}, 5},
                                           MaxCase{{"99999999999.msg", "5.msg"}, 5},
                                           MaxCase{{"4294967294.msg"}, static_cast<std::int32_t>(0xFFFFFFFEu)},
                                           MaxCase{{"4294967295.msg"}, -1}));

TEST(MaxMsgIn, DirectoriesAreNotMessages) {
  etest::TempDir dir;
  etest::writeFile(dir / "2.msg", "x");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "30.msg"));
  EXPECT_EQ(fido___maxmsgin(dir.path().c_str()), 2);
}

// -1 tells a directory that can't be entered from an empty one, which gives 0.
TEST(MaxMsgIn, ADirectoryThatCannotBeEnteredGivesMinusOne) {
  etest::TempDir dir;
  std::string before = etest::currentDirectory();
  EXPECT_EQ(fido___maxmsgin((dir / "missing").c_str()), -1);
  EXPECT_EQ(fido___maxmsgin(nullptr), -1);
  EXPECT_EQ(etest::currentDirectory(), before);
}

}  // namespace
