// MSGID serials: the rule that gives the next one, the state file that
// keeps the last, and fido___msgid between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "msglib/addr.h"
#include "msglib/internal.h"
#include "platform/platform.h"
#include "tests/support/file_systems.h"
#include "tests/support/test_support.h"

namespace {

// A second whose count (its low 27 bits) is 0x553f100.
constexpr std::time_t kStart = 1700000000;
// Seconds whose counts are 0x7fffff0 and 5, either side of the count's
// coming round.
constexpr std::time_t kBeforeRound = 1744830448;
constexpr std::time_t kAfterRound = 1744830469;

struct AfterCase {
  const char *name;
  std::uint32_t last;
  std::time_t now;
  std::uint32_t serial;
};

void PrintTo(const AfterCase &c, std::ostream *os) { *os << c.name; }

class SerialAfter : public ::testing::TestWithParam<AfterCase> {};

TEST_P(SerialAfter, GivesTheCountOnOrTheClock) {
  EXPECT_EQ(msglib::serialAfter(GetParam().last, GetParam().now), GetParam().serial);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialAfter,
                         ::testing::Values(AfterCase{"NoneYetTakesTheClock", 0, kStart, 0xfd53f100},
                                           AfterCase{"AheadOfTheClockCountsOn", 0xfd53f105, kStart, 0xfd53f106},
                                           AfterCase{"AtTheClockCountsOn", 0xfd53f100, kStart, 0xfd53f101},
                                           AfterCase{"OneBehindMeetsTheClock", 0xfd53f0ff, kStart, 0xfd53f100},
                                           AfterCase{"BehindTakesTheClock", 0xfd53f000, kStart, 0xfd53f100},
                                           AfterCase{"AYearBehindTakesTheClock", 0xfb72bd80, kStart, 0xfd53f100},
                                           AfterCase{"JustBelowTheMostLeadCountsOn", 0xfe53f0fe, kStart, 0xfe53f0ff},
                                           AfterCase{"AtTheMostLeadIsRefused", 0xfe53f0ff, kStart, 0},
                                           AfterCase{"FurtherAheadIsTakenForBehind", 0xfe53f100, kStart, 0xfd53f100},
                                           AfterCase{"TheCountComesRoundInItsBand", 0xffffffff, kBeforeRound,
                                                     0xf8000000},
                                           AfterCase{"TheClockComesRoundFirst", 0xfffffff0, kAfterRound, 0xf8000005}),
                         [](const ::testing::TestParamInfo<AfterCase> &p) { return std::string(p.param.name); });

// Three years and a day of bursts, beginning ten days before the count
// comes round: every day some hundreds of serials in one second, one day
// 200,000 at once. None repeats, none is 0.
TEST(SerialAfter, BurstsOverThreeYearsRepeatNoSerial) {
  const std::time_t kDay = 86400;
  const std::time_t begin = kBeforeRound - 10 * kDay;
  std::vector<std::uint32_t> serials;
  std::uint32_t last = 0;
  for (std::time_t day = 0; day <= 3 * 365 + 1; day++) {
    const std::time_t at = begin + day * kDay + (day * 7919) % kDay;
    const int burst = day == 400 ? 200000 : 300 + static_cast<int>(day % 700);
    for (int i = 0; i < burst; i++) serials.push_back(last = msglib::serialAfter(last, at));
  }
  EXPECT_EQ(std::count(serials.begin(), serials.end(), 0u), 0);
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
}

struct StateCase {
  const char *name;
  std::string content;
  bool read;
  std::uint32_t last;
};

void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

class SerialState : public ::testing::TestWithParam<StateCase> {};

TEST_P(SerialState, IsReadOnlyWhenItIsASerialOfTheBand) {
  std::uint32_t last = 1;
  EXPECT_EQ(msglib::readSerialState(GetParam().content, last), GetParam().read);
  if (GetParam().read) {
    EXPECT_EQ(last, GetParam().last);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialState,
    ::testing::Values(StateCase{"Empty", "", true, 0}, StateCase{"Serial", "fd53f100\n", true, 0xfd53f100},
                      StateCase{"FirstOfTheBand", "f8000000\n", true, 0xf8000000},
                      StateCase{"UpperCase", "FD53F100\n", false, 0},
                      StateCase{"OutsideTheBand", "753f1000\n", false, 0},
                      StateCase{"SevenDigits", "fd53f10\n", false, 0}, StateCase{"NoLineEnd", "fd53f100", false, 0},
                      StateCase{"CrLf", "fd53f100\r\n", false, 0}, StateCase{"NotHex", "fd53f10g\n", false, 0},
                      StateCase{"TwoLines", "fd53f100\nfd53f101\n", false, 0}),
    [](const ::testing::TestParamInfo<StateCase> &p) { return std::string(p.param.name); });

TEST(SerialState, IsTheSerialInEightLowerCaseDigitsAndALineFeed) {
  EXPECT_EQ(msglib::serialState(0xfd53f10a), "fd53f10a\n");
  EXPECT_EQ(msglib::serialState(0xf8000000), "f8000000\n");
}

// fido___msgid on a state file of the test's own, the clock pinned.
class MsgId : public ::testing::Test {
 protected:
  void SetUp() override { fido___msgidstate(state.c_str()); }
  void TearDown() override { fido___msgidstate(nullptr); }

  etest::PinnedLibraryClock clock{kStart};

  etest::TempDir dir;
  const std::string state = dir / "msgid.seq";
};

TEST_F(MsgId, FirstSerialIsTheClocksAndEachNextOneUp) {
  EXPECT_EQ(fido___msgid(), 0xfd53f100u);
  EXPECT_EQ(etest::readFile(state), "fd53f100\n");
  EXPECT_EQ(fido___msgid(), 0xfd53f101u);
  EXPECT_EQ(fido___msgid(), 0xfd53f102u);
  EXPECT_EQ(etest::readFile(state), "fd53f102\n");
}

TEST_F(MsgId, CountsOnFromTheFilesLastSerial) {
  etest::writeFile(state, "fe000000\n");
  EXPECT_EQ(fido___msgid(), 0xfe000001u);
  EXPECT_EQ(etest::readFile(state), "fe000001\n");
}

// A state that cannot be trusted gives no serial and stays as it was.
TEST_F(MsgId, NoSerialFromAStateItCannotTrust) {
  for (const std::string &content : {std::string("garbage"), std::string("753f1000\n"), std::string("fe53f0ff\n")}) {
    etest::writeFile(state, content);
    EXPECT_EQ(fido___msgid(), 0u) << content;
    EXPECT_EQ(etest::readFile(state), content);
  }
  fido___msgidstate((dir / "missing" + platform::kDirSeparator + "msgid.seq").c_str());
  EXPECT_EQ(fido___msgid(), 0u);
}

// Without a named file the serials go to msgid.seq in the user's state
// directory, here one of the test's own.
TEST_F(MsgId, WithoutANamedFileTheUsersOwnKeepsThem) {
#ifdef _WIN32
  etest::ScopedEnv env("LOCALAPPDATA", dir.path().c_str());
#else
  etest::ScopedEnv env("XDG_STATE_HOME", dir.path().c_str());
#endif
  fido___msgidstate(nullptr);
  EXPECT_EQ(fido___msgid(), 0xfd53f100u);
  EXPECT_EQ(etest::readFile(dir / "etrail" + platform::kDirSeparator + "msgid.seq"), "fd53f100\n");
  fido___msgidstate("");
  EXPECT_EQ(fido___msgid(), 0xfd53f101u);
}

}  // namespace
