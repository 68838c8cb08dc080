// MSGID serials: the rule that gives the next one, the state file that
// keeps the last, and fido___msgid between them.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
  void TearDown() override {
    fido___msgidstate(nullptr);
    fido___msgiddir(nullptr);
  }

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

// Without a named file the serials go to msgid.seq in the shared
// directory: the caller's, else FIDOMSG_STATE_DIR's, else the system's.
// One that is missing, not a directory or writable by any user gives no
// serial and says why, creating nothing; a file made there is 0660 whatever
// the umask, and a new one counts on from the user's file of earlier
// versions.
TEST_F(MsgId, WithoutANamedFileTheSharedDirectoryKeepsThem) {
  fido___msgidstate(nullptr);
  const std::string shared = dir / "shared", other = dir / "other", sep(1, platform::kDirSeparator);
  etest::TempDir users;
#ifdef _WIN32
  etest::ScopedEnv home("LOCALAPPDATA", users.path().c_str());
#else
  etest::ScopedEnv home("XDG_STATE_HOME", users.path().c_str());
  const mode_t umaskBefore = umask(077);
#endif
  etest::ScopedEnv env(msglib::kSerialDirVariable, nullptr);
  ASSERT_TRUE(platform::makeDirectory(shared.c_str()));
  ASSERT_TRUE(platform::makeDirectory(other.c_str()));
  etest::writeFile(dir / "file", "");

  // The user's state of earlier versions: the new shared file counts on.
  ASSERT_TRUE(platform::makeDirectory((users / "etrail").c_str()));
  etest::writeFile(users / "etrail" + sep + "msgid.seq", "fe000000\n");
  fido___msgiddir(shared.c_str());
  EXPECT_EQ(fido___msgid(), 0xfe000001u);
  EXPECT_STREQ(fido___msgidreason(), "");
  EXPECT_EQ(etest::readFile(shared + sep + "msgid.seq"), "fe000001\n");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat((shared + "/msgid.seq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
#endif

  // The environment's, where the caller names none; the caller's first.
  fido___msgiddir(nullptr);
  etest::setEnvironment(msglib::kSerialDirVariable, other.c_str());
  EXPECT_EQ(fido___msgid(), 0xfe000001u);
  EXPECT_EQ(etest::readFile(other + sep + "msgid.seq"), "fe000001\n");
  fido___msgiddir(shared.c_str());
  EXPECT_EQ(fido___msgid(), 0xfe000002u);

  const struct {
    const char *what;
    std::string dir;
    std::string reason;
  } refused[] = {
      {"missing", dir / "none", "the shared MSGID state directory " + (dir / "none") + " does not exist"},
      {"a file", dir / "file", "the shared MSGID state directory " + (dir / "file") + " is not a directory"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    fido___msgiddir(c.dir.c_str());
    EXPECT_EQ(fido___msgid(), 0u);
    EXPECT_EQ(fido___msgidreason(), c.reason);
  }
  fido___msgiddir(shared.c_str());
  etest::writeFile(shared + sep + "msgid.seq", "garbage");
  EXPECT_EQ(fido___msgid(), 0u);
  EXPECT_EQ(fido___msgidreason(), shared + sep + "msgid.seq does not hold a MSGID serial");
#ifndef _WIN32
  ASSERT_EQ(chmod(other.c_str(), 0777), 0);
  fido___msgiddir(other.c_str());
  EXPECT_EQ(fido___msgid(), 0u);
  EXPECT_EQ(fido___msgidreason(), "any user may write the shared MSGID state directory " + other + ", so serials could repeat");
  EXPECT_EQ(etest::readFile(other + "/msgid.seq"), "fe000001\n");
  umask(umaskBefore);
  EXPECT_EQ(platform::sharedStateDir(), "/var/lib/fidomsg");
#endif
  // Nothing named: the system's directory, which names itself when missing.
  fido___msgiddir(nullptr);
  etest::setEnvironment(msglib::kSerialDirVariable, nullptr);
  const std::string system = platform::sharedStateDir();
  if (!system.empty() && platform::stateDirKind(system) == platform::StateDir::kMissing) {
    EXPECT_EQ(fido___msgid(), 0u);
    EXPECT_EQ(fido___msgidreason(), "the shared MSGID state directory " + platform::sharedStateDir() + " does not exist");
  }
}

}  // namespace
