// The Win32 platform layer on a real Windows API (Wine in CI): archive
// attributes, drive letters and per-drive directories, the stream limit,
// text mode, file replacement and the directory lock.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "tests/windows/win_support.h"

namespace {

using wtest::ScratchDir;

// Starts each test in a scratch directory and goes back afterwards.
class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = wtest::currentDir();
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.path().c_str()));
  }
  // Leaves the scratch directory before dir_ is destroyed, since Windows does not remove a
  // process's current directory.
  void TearDown() override { SetCurrentDirectoryA(original_.c_str()); }

  // Windows gives a new file the archive attribute, so search() finds it with its default mask
  // until a test clears the attribute.
  void file(const std::string &name) { etest::writeFile(dir_ / name, "data"); }

  ScratchDir dir_;
  std::string original_;
};

// Collects the names through first() and next(). They are sorted because the order in which a
// directory lists its files depends on the file system.
std::vector<std::string> search(const std::string &pattern, unsigned attributes = platform::kArchiveAttribute) {
  std::vector<std::string> names;
  platform::DirSearch s;
  // The cap of 100 names ends the loop even if next() kept reporting matches.
  for (bool found = s.first(pattern.c_str(), attributes); found && names.size() < 100; found = s.next())
    names.push_back(s.name());
  std::sort(names.begin(), names.end());
  return names;
}

using Win32DirSearch = InScratchDir;

TEST_F(Win32DirSearch, ListsMatchingFilesButNoDirectories) {
  // y.pktx may have a short 8.3 name ending in .PKT, which Windows also matches against a pattern,
  // so the search must not take its match at face value.
  for (const char *name : {"a.pkt", "C.PKT", "notes.txt", "x.pkt.bak", "y.pktx"}) file(name);
  ASSERT_TRUE(wtest::makeDir(dir_ / "d.pkt"));
  // Sorted by byte value, so the upper-case name stands first.
  const std::vector<std::string> expected = {"C.PKT", "a.pkt"};
  EXPECT_EQ(search(dir_ / "*.pkt"), expected);
  EXPECT_EQ(search(dir_.path() + "/*.PKT"), expected);
  EXPECT_EQ(search("*.pkt"), expected);
  EXPECT_EQ(search(dir_ / "*.pkt", 0), expected);
}

TEST_F(Win32DirSearch, ArchiveMaskPassesOverFilesWithoutTheArchiveAttribute) {
  file("a.pkt");
  file("b.pkt");
  if (!wtest::clearArchive(dir_ / "b.pkt")) GTEST_SKIP() << wtest::kArchiveStaysSet;
  EXPECT_EQ(search(dir_ / "*.pkt"), std::vector<std::string>{"a.pkt"});
  EXPECT_EQ(search(dir_ / "*.pkt", 0), (std::vector<std::string>{"a.pkt", "b.pkt"}));
  // Only b.pkt is left, which matches by name but lacks the attribute: the search must fail and
  // leave an empty name rather than the name it passed over.
  ASSERT_TRUE(platform::removeFile("a.pkt"));
  platform::DirSearch s;
  EXPECT_FALSE(s.first((dir_ / "*.pkt").c_str(), platform::kArchiveAttribute));
  EXPECT_STREQ(s.name(), "");
}

TEST_F(Win32DirSearch, DriveRelativePatternSearchesTheDrivesCurrentDirectory) {
  file("a.pkt");
  // A drive followed directly by the pattern, as in "C:*.pkt", is relative to that drive's current
  // directory, here the scratch directory.
  const std::string pattern = dir_.path().substr(0, 2) + "*.pkt";
  EXPECT_EQ(search(pattern), std::vector<std::string>{"a.pkt"});
}

TEST_F(Win32DirSearch, FindsNothingWhereNoFileQualifies) {
  ASSERT_TRUE(wtest::makeDir(dir_ / "empty"));
  ASSERT_TRUE(wtest::makeDir(dir_ / "dirs"));
  ASSERT_TRUE(wtest::makeDir(dir_ / "dirs\\sub.pkt"));
  // One object serves all three searches, so a failed first() must leave it fit for the next one.
  platform::DirSearch s;
  // A directory with nothing in it, one that does not exist, and one whose sole match is itself a
  // directory.
  for (const char *sub : {"empty", "missing", "dirs"}) {
    std::string pattern = dir_ / sub + "\\*.pkt";
    EXPECT_FALSE(s.first(pattern.c_str(), platform::kArchiveAttribute)) << pattern;
    EXPECT_FALSE(s.next()) << pattern;
    EXPECT_STREQ(s.name(), "") << pattern;
  }
}

using Win32Directory = InScratchDir;

TEST_F(Win32Directory, CurrentDirAndChangeDir) {
  ASSERT_TRUE(wtest::makeDir(dir_ / "sub"));
  char buf[MAX_PATH];
  ASSERT_TRUE(platform::currentDir(buf, sizeof buf));
  EXPECT_EQ(std::string(buf), dir_.path());
  // The size must include the terminating null: a path of 20 characters fails with 20 bytes and
  // fits in 21.
  EXPECT_FALSE(platform::currentDir(buf, dir_.path().size()));
  EXPECT_TRUE(platform::currentDir(buf, dir_.path().size() + 1));

  EXPECT_TRUE(platform::changeDir("sub"));
  EXPECT_EQ(wtest::currentDir(), dir_ / "sub");
  EXPECT_FALSE(platform::changeDir("missing"));
  // A failed change leaves the process where the last successful one put it.
  EXPECT_EQ(wtest::currentDir(), dir_ / "sub");
}

// Each drive keeps its own current directory: selecting a drive again
// returns to the directory last made current on it.
TEST_F(Win32Directory, SelectDriveReturnsToTheDirectoryLastUsedOnThatDrive) {
  std::string otherParent = wtest::otherDriveDir();
  if (otherParent.empty()) GTEST_SKIP() << "no second drive";
  ScratchDir other(otherParent);
  ASSERT_TRUE(wtest::makeDir(dir_ / "sub"));
  const char here = dir_.path()[0], there = other.path()[0];

  // Visits the other drive first and this one second, so each has a remembered directory and this
  // drive is current when the selecting starts.
  ASSERT_TRUE(platform::changeDir(other.path().c_str()));
  ASSERT_TRUE(platform::changeDir((dir_ / "sub").c_str()));
  // Setting bit 0x20 makes the ASCII letter lower case, 'D' (0x44) becoming 'd' (0x64), so a drive
  // must be found in either case.
  platform::selectDrive(static_cast<char>(there | 0x20));
  EXPECT_EQ(wtest::currentDir(), other.path());
  platform::selectDrive(here);
  EXPECT_EQ(wtest::currentDir(), dir_ / "sub");
  // Selecting the drive that is already current must not move to its root or anywhere else.
  platform::selectDrive(here);
  EXPECT_EQ(wtest::currentDir(), dir_ / "sub");
}

TEST_F(Win32Directory, SelectingNoDriveOrAMissingOneChangesNothing) {
  DWORD drives = GetLogicalDrives();
  char missing = 0;
  // Looks from Z downwards for a letter without a drive; bit 0 of the mask stands for A. missing
  // stays 0 when all 26 letters are in use.
  for (char letter = 'Z'; letter >= 'A' && !missing; letter--)
    if (!(drives & (1u << (letter - 'A')))) missing = letter;
  for (char letter : {'\0', '1', '\\', missing}) {
    if (!letter) continue;
    platform::selectDrive(letter);
    EXPECT_EQ(wtest::currentDir(), dir_.path()) << letter;
  }
}

using Win32FullPath = InScratchDir;

TEST_F(Win32FullPath, ResolvesAgainstTheCurrentDriveAndDirectory) {
  const std::string drive = dir_.path().substr(0, 2);
  struct Case {
    std::string name, full;
  };
  // The names need not exist: sub and y are never created, yet the dot parts are resolved and the
  // slashes turned into backslashes. ".." is the scratch path cut before its last backslash, and a
  // drive without a backslash is relative to that drive's current directory.
  const Case cases[] = {
      {"x.cfg", dir_ / "x.cfg"},         {".\\x.cfg", dir_ / "x.cfg"},
      {"sub/./y/../z", dir_ / "sub\\z"}, {"..", dir_.path().substr(0, dir_.path().rfind('\\'))},
      {"\\top\\x", drive + "\\top\\x"},  {drive + "rel", dir_ / "rel"},
      {drive + "\\", drive + "\\"},
  };
  for (const Case &c : cases) {
    char buf[MAX_PATH];
    ASSERT_TRUE(platform::fullPath(c.name.c_str(), buf, sizeof buf)) << c.name;
    EXPECT_EQ(std::string(buf), c.full) << c.name;
  }
}

TEST_F(Win32FullPath, DriveRelativeNameOfAnotherDriveUsesThatDrivesDirectory) {
  std::string otherParent = wtest::otherDriveDir();
  if (otherParent.empty()) GTEST_SKIP() << "no second drive";
  ScratchDir other(otherParent);
  // Makes the scratch directory the current one on the other drive before returning, so "X:x.pkt"
  // has a known directory to resolve to.
  ASSERT_TRUE(platform::changeDir(other.path().c_str()));
  ASSERT_TRUE(platform::changeDir(dir_.path().c_str()));
  char buf[MAX_PATH];
  ASSERT_TRUE(platform::fullPath((other.path().substr(0, 2) + "x.pkt").c_str(), buf, sizeof buf));
  EXPECT_EQ(std::string(buf), other / "x.pkt");
}

TEST_F(Win32FullPath, FailsForEmptyNameOrSmallBuffer) {
  const std::string full = dir_ / "abcd";
  char buf[MAX_PATH] = "intact";
  EXPECT_FALSE(platform::fullPath("", buf, sizeof buf));
  EXPECT_FALSE(platform::fullPath(nullptr, buf, sizeof buf));
  // full.size() leaves no room for the terminating null, so it is one byte short; the next call
  // has exactly enough.
  EXPECT_FALSE(platform::fullPath("abcd", buf, full.size()));
  EXPECT_TRUE(platform::fullPath("abcd", buf, full.size() + 1));
  EXPECT_EQ(std::string(buf), full);
}

TEST(Win32OwnPath, IsTheFullPathOfTheRunningProgramFile) {
  // The argument names no real program, so a path built from it would fail the checks below.
  std::string own = platform::ownPath("ignored");
  ASSERT_GT(own.size(), 3u);
  EXPECT_EQ(own.substr(1, 2), ":\\") << own;
  std::string file = own.substr(own.rfind('\\') + 1);
  // Compared without regard to case, because the path may carry the spelling the program was
  // started with. A length of -1 tells the call that the string ends at its null.
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, file.c_str(), -1, "windows_platform_tests.exe", -1),
            CSTR_EQUAL)
      << own;
  DWORD a = GetFileAttributesA(own.c_str());
  EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) << own;
}

// Closes every stream it opened, and puts the stream limit back.
class Win32OpenFileLimit : public InScratchDir {
 protected:
  // The stream limit belongs to the whole process, so it is recorded here and put back for the
  // tests that follow.
  void SetUp() override {
    InScratchDir::SetUp();
    saved_ = _getmaxstdio();
  }
  void TearDown() override {
    // Closes the streams before dir_ is destroyed, as Windows does not delete a file that fopen
    // still holds open.
    for (std::FILE *f : open_) std::fclose(f);
    _setmaxstdio(saved_);
    InScratchDir::TearDown();
  }
  // How many of n new files can be open at the same time.
  int openAtOnce(int n) {
    int opened = 0;
    for (int i = 0; i < n; i++) {
      std::FILE *f = std::fopen((dir_ / (std::to_string(i) + ".lkd")).c_str(), "w+b");
      if (!f) break;
      open_.push_back(f);
      opened++;
    }
    return opened;
  }
  int saved_ = 0;
  std::vector<std::FILE *> open_;
};

// The limit counts every stream, the three standard ones included.
TEST_F(Win32OpenFileLimit, RaisedLimitHoldsTwoHundredStreams) {
  // Starts from a limit that cannot hold 197 files, so that the success at the end is due to the
  // raise.
  ASSERT_NE(_setmaxstdio(64), -1);
  // 197 files and the three standard streams make the 200 asked for below.
  ASSERT_LT(openAtOnce(197), 197);
  for (std::FILE *f : open_) std::fclose(f);
  // Without this TearDown would close the same streams a second time.
  open_.clear();
  platform::raiseOpenFileLimit(200);
  EXPECT_GE(_getmaxstdio(), 200);
  EXPECT_EQ(openAtOnce(197), 197);
}

TEST_F(Win32OpenFileLimit, NeverLowersTheLimit) {
  ASSERT_NE(_setmaxstdio(1024), -1);
  platform::raiseOpenFileLimit(200);
  EXPECT_EQ(_getmaxstdio(), 1024);
  // A negative request is below the current limit as well and must change nothing.
  platform::raiseOpenFileLimit(-1);
  EXPECT_EQ(_getmaxstdio(), 1024);
}

TEST_F(Win32OpenFileLimit, AskingBeyondTheRuntimesCeilingStillRaises) {
  ASSERT_NE(_setmaxstdio(64), -1);
  // More than the runtime grants. The request must end in a limit of at least 512 and not simply
  // fail and leave 64.
  platform::raiseOpenFileLimit(100000);
  EXPECT_GE(_getmaxstdio(), 512);
}

using Win32TextMode = InScratchDir;

// Reports and the log are written in text mode: the runtime turns every
// line end into CR LF, and binary files stay as written.
TEST_F(Win32TextMode, TextModeWritesCrLfAndBinaryModeKeepsBytes) {
  struct Case {
    const char *mode, *bytes;
  };
  // The binary mode comes last on purpose: the append below relies on the bytes it leaves in the
  // file.
  const Case cases[] = {{"w", "a\r\n\r\nb\r\n"}, {"wt", "a\r\n\r\nb\r\n"}, {"wb", "a\n\nb\n"}};
  for (const Case &c : cases) {
    std::FILE *f = std::fopen("out.txt", c.mode);
    ASSERT_NE(f, nullptr) << c.mode;
    std::fputs("a\n\nb\n", f);
    std::fclose(f);
    EXPECT_EQ(etest::readFile(dir_ / "out.txt"), c.bytes) << c.mode;
  }
  // Appending in text mode translates just the new line end; the bare line feeds already in the
  // file stay as they are.
  std::FILE *log = std::fopen("out.txt", "a");
  ASSERT_NE(log, nullptr);
  std::fputs("c\n", log);
  std::fclose(log);
  EXPECT_EQ(etest::readFile(dir_ / "out.txt"), "a\n\nb\nc\r\n");
}

using Win32File = InScratchDir;

TEST_F(Win32File, ReplaceFileReplacesTheTargetAndKeepsItsAttributes) {
  etest::writeFile(dir_ / "7.lkd", "old");
  etest::writeFile(dir_ / "7.lkn", "new");
  // Hidden is set on the target alone. A plain rename over it would bring the attributes of the
  // new file and lose this one.
  ASSERT_TRUE(SetFileAttributesA((dir_ / "7.lkd").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(platform::replaceFile("7.lkn", "7.lkd"));
  EXPECT_EQ(etest::readFile(dir_ / "7.lkd"), "new");
  EXPECT_FALSE(etest::fileExists(dir_ / "7.lkn"));
  EXPECT_TRUE(GetFileAttributesA((dir_ / "7.lkd").c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Win32File, ReplaceFileCreatesAMissingTargetAndFailsWithoutSource) {
  etest::writeFile(dir_ / "7.lkn", "new");
  EXPECT_TRUE(platform::replaceFile("7.lkn", "7.lkd"));
  EXPECT_EQ(etest::readFile(dir_ / "7.lkd"), "new");
  // The first call used up the source, so this one has none and must leave the target's contents
  // untouched.
  EXPECT_FALSE(platform::replaceFile("7.lkn", "7.lkd"));
  EXPECT_EQ(etest::readFile(dir_ / "7.lkd"), "new");
}

TEST_F(Win32File, SyncFilePutsWrittenDataIntoTheFile) {
  std::FILE *f = std::fopen("7.lkd", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("records", f);
  // Seven bytes fit in the stream's buffer and the stream is still open, so the file shows them
  // below only if the call has flushed the buffer.
  EXPECT_TRUE(platform::syncFile(f));
  EXPECT_EQ(etest::readFile(dir_ / "7.lkd"), "records");
  std::fclose(f);
}

TEST_F(Win32File, RemoveFile) {
  etest::writeFile(dir_ / "x.pkt", "");
  EXPECT_TRUE(platform::removeFile("x.pkt"));
  EXPECT_FALSE(etest::fileExists(dir_ / "x.pkt"));
  // Removing a file that is already gone is reported as a failure.
  EXPECT_FALSE(platform::removeFile("x.pkt"));
}

using Win32DirectoryLock = InScratchDir;

// While a run holds the lock its lock file can be neither deleted nor
// replaced, and no second holder gets it; a directory in its place is no
// lock file.
TEST_F(Win32DirectoryLock, LockFileCanNeitherBeDeletedNorReplacedWhileHeld) {
  {
    // Two lock objects in one process stand for two runs competing for the same directory.
    platform::DirectoryLock first, second;
    ASSERT_EQ(first.take("run.bsy", true).kind, platform::LockOutcome::kHeld);
    EXPECT_FALSE(DeleteFileA("run.bsy"));
    etest::writeFile(dir_ / "new.bsy", "");
    // Moving another file over the lock file would let a second run lock a new file of the same
    // name while the first still holds the old one.
    EXPECT_FALSE(MoveFileExA("new.bsy", "run.bsy", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(second.take("run.bsy", false).kind, platform::LockOutcome::kBusy);
    first.release();
    EXPECT_EQ(second.take("run.bsy", false).kind, platform::LockOutcome::kHeld);
  }
  // Both objects are gone here, second without an explicit release(). The deletion succeeds only
  // if its destructor let go of the file and left it on disk.
  EXPECT_TRUE(DeleteFileA("run.bsy"));
  ASSERT_TRUE(CreateDirectoryA("run.bsy", nullptr));
  platform::DirectoryLock lock;
  platform::LockOutcome outcome = lock.take("run.bsy", false);
  EXPECT_EQ(outcome.kind, platform::LockOutcome::kFailed);
  EXPECT_EQ(outcome.reason, "not an ordinary file");
}

TEST(Win32Clock, LocalTimeGoesPastThe32BitTime) {
  // Fixes the zone to UTC so the fields below hold on any machine; _tzset makes the runtime read
  // the variable again.
  _putenv_s("TZ", "UTC0");
  _tzset();
  // The largest signed 32-bit time is 2147483647, and this is 3487554 seconds later.
  const std::time_t pinned = 2150971201;  // 2038-02-28 12:00:01, past the 32-bit time_t
  std::tm t = platform::toLocalTime(pinned);
  // tm_year counts from 1900 and tm_mon from 0, so 138 and 1 mean February 2038.
  EXPECT_EQ(t.tm_year, 138);
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 28);
  EXPECT_EQ(t.tm_hour, 12);
  EXPECT_EQ(t.tm_min, 0);
  EXPECT_EQ(t.tm_sec, 1);
  EXPECT_LE(std::time(nullptr) - platform::systemFileSystem().now(), 5);
}

}  // namespace
