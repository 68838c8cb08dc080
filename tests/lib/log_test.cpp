/*
 * Tests the log writer Log and the time stamp text from fidodate(). A Log opens its file for
 * appending, writes a start entry with the time if asked to, and then sends the text from put()
 * and << to the file and to an optional echo stream. Tests that expect a stamp pin the clock
 * before they create the Log, since its start entry is written on construction. FaultFileSystem
 * serves where a write must fail or a separate clock is needed.
 */
#include "lib/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/lib/pinned_clock.h"
#include "tests/support/file_systems.h"
#include "tests/support/test_support.h"

namespace {

// The stream is used for writing and then reading; a flush or a reposition must come between the
// two.
std::string contentOf(std::FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  // An int, so that the byte 0xFF is not taken for EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
  return out;
}

TEST(FidodateTest, FormatsTheGivenTime) {
  struct Case {
    int year, month, day, hour, minute, second;  // as std::tm counts them
    const char *text;
  };
  // Months count from 0 and years from 1900, printed with two digits: year 124 is 2024 and gives
  // 24, month 11 gives Dec.
  const Case cases[] = {
      {100, 0, 1, 0, 5, 0, "01 Jan 00  00:05:00"},      {99, 6, 4, 9, 8, 7, "04 Jul 99  09:08:07"},
      {124, 11, 31, 23, 59, 59, "31 Dec 24  23:59:59"}, {138, 1, 28, 12, 0, 1, "28 Feb 38  12:00:01"},
      {0, 2, 10, 1, 2, 3, "10 Mar 00  01:02:03"},       {199, 10, 9, 10, 11, 12, "09 Nov 99  10:11:12"},
  };
  for (const Case &c : cases) {
    std::tm t{};
    t.tm_year = c.year;
    t.tm_mon = c.month;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_STREQ(fidodate(t), c.text);
  }
}

// A month outside the calendar must not read outside the names.
TEST(FidodateTest, MonthOutOfRangeStaysNineteenCharacters) {
  for (int month : {-1, 12, 1000}) {
    std::tm t{};
    t.tm_mon = month;
    t.tm_mday = 1;
    EXPECT_EQ(std::strlen(fidodate(t)), 19u) << month;
  }
}

TEST(FidodateTest, FormatsLocalDateAndTime) {
  struct Case {
    time_t utc;
    const char *text;
  };
  // The last time lies beyond 2147483647, so it does not fit a signed 32-bit time_t.
  const Case cases[] = {
      {946685100, "01 Jan 00  00:05:00"},   // 2000-01-01 00:05:00
      {1735689599, "31 Dec 24  23:59:59"},  // 2024-12-31 23:59:59
      {931079287, "04 Jul 99  09:08:07"},   // 1999-07-04 09:08:07
      {2150971201, "28 Feb 38  12:00:01"},  // 2038-02-28 12:00:01
  };
  for (const Case &c : cases) {
    PinnedClock clock(c.utc);
    const char *text = fidodate();
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(std::strlen(text), 19u);
  }
}

TEST(FidodateTest, EveryCallOverwritesOneSharedBuffer) {
  PinnedClock clock(946685100);
  char *first = fidodate();
  clock.set(931079287);
  char *second = fidodate();
  EXPECT_EQ(first, second);
  // The pointer first now shows the second text; a caller that wants to keep a stamp must copy it.
  EXPECT_STREQ(first, "04 Jul 99  09:08:07");
}

class LogTest : public ::testing::Test {
 protected:
  std::string name() const { return dir_ / "etrail.log"; }
  etest::TempDir dir_;
};

TEST_F(LogTest, StartEntryBytes) {
  PinnedClock clock(946685100);
  { Log log(name().c_str(), 1, nullptr); }
  EXPECT_EQ(etest::readFile(name()), etest::textMode("\n\xFE 01 Jan 00  00:05:00\n"));
}

// The run's log takes its stamp from the run's clock, not the system's.
TEST_F(LogTest, StampComesFromTheFileSystemsClock) {
  // The two clocks differ, so a stamp taken from the wrong one would read 04 Jul 99.
  PinnedClock systemClock(931079287);
  etest::FaultFileSystem files;
  files.pinClock(946685100);
  { Log log(files, name().c_str(), 1, nullptr); }
  EXPECT_EQ(etest::readFile(name()), etest::textMode("\n\xFE 01 Jan 00  00:05:00\n"));
}

// A write that fails (a full disk) loses its entry only.
TEST_F(LogTest, FailedWriteLosesOnlyItsEntry) {
  etest::FaultFileSystem files;
  // Without a start entry each << is one write, so the second write is the line "two".
  files.fail(etest::FileOp::kWrite, 2, ENOSPC, "etrail.log");
  {
    Log log(files, name().c_str(), 0, nullptr);
    log << "one\n"
        << "two\n"
        << "three\n";
  }
  EXPECT_EQ(files.injected(), 1);
  EXPECT_EQ(etest::readFile(name()), etest::textMode("one\nthree\n"));
}

TEST_F(LogTest, NoStampWritesNothingButCreatesTheFile) {
  { Log log(name().c_str(), 0, nullptr); }
  EXPECT_TRUE(etest::fileExists(name()));
  EXPECT_EQ(etest::readFile(name()), "");
}

TEST_F(LogTest, RunsAccumulateEachWithItsStartEntry) {
  // Written beforehand to show that opening the log appends and does not truncate.
  etest::writeFile(name(), "older run\n");
  PinnedClock clock(946685100);
  {
    Log log(name().c_str(), 1, nullptr);
    log << "first run\n";
  }
  clock.set(931079287);
  {
    Log log(name().c_str(), 1, nullptr);
    log << "second run\n";
  }
  EXPECT_EQ(etest::readFile(name()), "older run\n" + etest::textMode("\n\xFE 01 Jan 00  00:05:00\nfirst run\n"
                                                                     "\n\xFE 04 Jul 99  09:08:07\nsecond run\n"));
}

TEST_F(LogTest, MissingDirectoryLeavesLogInert) {
  std::FILE *echo = etest::scratchFile();
  ASSERT_NE(echo, nullptr);
  std::string missing = dir_ / "no/such/dir/etrail.log";
  {
    Log log(missing.c_str(), 1, echo);
    // A log that could not be opened has a null file, yet put() and << still return it, so chained
    // calls need no check; the echo gets nothing either.
    EXPECT_EQ(log.file, nullptr);
    EXPECT_EQ(&log.put("Scan %d\n", 1), &log);
    EXPECT_EQ(&(log << "text\n"), &log);
    EXPECT_EQ(&(log << 5), &log);
  }
  EXPECT_FALSE(etest::fileExists(missing));
  EXPECT_EQ(contentOf(echo), "");
  std::fclose(echo);
}

TEST_F(LogTest, TextIsWrittenLiterally) {
  Log log(name().c_str(), 0, nullptr);
  // Used as a printf format, %s and %n would read arguments that do not exist.
  log << "100% done %s %d %n\n";
  EXPECT_EQ(etest::readFile(name()), etest::textMode("100% done %s %d %n\n"));
}

TEST_F(LogTest, NumbersFollowNumberFormat) {
  struct Case {
    unsigned char format;
    int n;
    const char *text;
  };
  // Format 1 is uppercase hex padded to at least four digits, so 10 gives 000A and 0xABCDE keeps
  // all five; 0 and 2 give decimal.
  const Case cases[] = {
      {0, 255, "255"}, {1, 255, "00FF"},      {2, 255, "255"}, {0, -7, "-7"},
      {1, 0, "0000"},  {1, 0xABCDE, "ABCDE"}, {1, 10, "000A"}, {0, 0, "0"},
  };
  for (const Case &c : cases) {
    // Emptied for each case, since a Log appends and the previous number would still be there.
    etest::writeFile(name(), "");
    Log log(name().c_str(), 0, nullptr);
    log.numberFormat = c.format;
    log << c.n;
    EXPECT_EQ(etest::readFile(name()), c.text) << "format " << int(c.format) << " n " << c.n;
  }
}

TEST_F(LogTest, ChainedPiecesFormOneLine) {
  Log log(name().c_str(), 0, nullptr);
  log << "Deb2: " << 3 << " areas defined\n";
  EXPECT_EQ(etest::readFile(name()), etest::textMode("Deb2: 3 areas defined\n"));
}

TEST_F(LogTest, EchoReceivesTheSameTextAsTheFile) {
  std::FILE *echo = etest::scratchFile();
  ASSERT_NE(echo, nullptr);
  {
    Log log(name().c_str(), 0, echo);
    // put() takes a printf format, so %% prints one percent sign; the text given to << below keeps
    // its sign as it is.
    log.put("Scan %s: %d packets, %u%%\n", "C:\\FIDO\\IN", 12, 50u);
    log << "tag 100%\n" << 7;
  }
  const char *expected = "Scan C:\\FIDO\\IN: 12 packets, 50%\ntag 100%\n7";
  EXPECT_EQ(etest::readFile(name()), etest::textMode(expected));
  EXPECT_EQ(contentOf(echo), expected);
  std::fclose(echo);
}

// Every entry is flushed, so the file is complete while the log is open.
TEST_F(LogTest, FileIsCompleteAfterEveryEntry) {
  Log log(name().c_str(), 0, nullptr);
  log.put("one %d\n", 1);
  EXPECT_EQ(etest::readFile(name()), etest::textMode("one 1\n"));
  log << "two\n";
  EXPECT_EQ(etest::readFile(name()), etest::textMode("one 1\ntwo\n"));
}

TEST_F(LogTest, DestructorClosesFileButNotEcho) {
  std::FILE *echo = etest::scratchFile();
  ASSERT_NE(echo, nullptr);
  { Log log(name().c_str(), 0, echo); }
  // The echo stream belongs to the caller: it must still accept text after the Log is gone, and
  // the test closes it itself.
  EXPECT_GE(std::fputs("still open", echo), 0);
  EXPECT_EQ(contentOf(echo), "still open");
  std::fclose(echo);
}

}  // namespace
