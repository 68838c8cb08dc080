#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Names below the scratch directory's resolved path, as the system gives
// the current directory back.
class InScratchDir : public etest::InScratchDir {
 protected:
  std::string at(const std::string &rel) const { return root() + "/" + rel; }
};

// Collects the names in the order the search yields them. first() already stands on a match, so
// its name is stored before next() is asked. The cap of 100 turns a search that never ends into a
// failed comparison instead of a hang.
std::vector<std::string> search(const std::string &pattern) {
  std::vector<std::string> names;
  platform::DirSearch s;
  if (!s.first(pattern.c_str(), platform::kArchiveAttribute)) return names;
  do names.push_back(s.name());
  while (s.next() && names.size() < 100);
  return names;
}

using DirSearchTest = InScratchDir;

TEST_F(DirSearchTest, ListsMatchingRegularFilesInByteOrder) {
  fs::create_directory(at("in"));
  for (const char *name : {"c.Pkt", "\xE9t\xE9.pkt", "b.pkt", "Z.pkt", "A.PKT", "notes.txt", "x.pkt.bak"})
    etest::writeFile(at("in/") + name, "data");
  // These entries fit the pattern by name, so only their type decides. Links are judged by what
  // they lead to: file-link.pkt is listed, while the directory, the link to it and the dangling
  // link are not.
  fs::create_directory(at("in/dir.pkt"));
  fs::create_symlink(at("in/notes.txt"), at("in/file-link.pkt"));
  fs::create_directory_symlink(at("in/dir.pkt"), at("in/dir-link.pkt"));
  fs::create_symlink(at("in/gone"), at("in/dangling.pkt"));

  // The pattern ignores case, but the order does not: Z (0x5A) comes before b (0x62). The name
  // starting with 0xE9 comes last only if bytes compare as unsigned; as signed char it would come
  // first.
  const std::vector<std::string> expected = {"A.PKT", "Z.pkt", "b.pkt", "c.Pkt", "file-link.pkt", "\xE9t\xE9.pkt"};
  EXPECT_EQ(search(at("in/*.pkt")), expected);
  // Names come back without the directory part of the pattern, so all three spellings give the
  // same list.
  EXPECT_EQ(search("in/*.pkt"), expected);
  fs::current_path(at("in"));
  EXPECT_EQ(search("*.pkt"), expected);
}

TEST_F(DirSearchTest, FindsNothingInEmptyOrMissingDirectory) {
  fs::create_directory(at("empty"));
  fs::create_directory(at("other"));
  etest::writeFile(at("other/readme.txt"), "");
  // This directory is not empty, yet nothing qualifies: readme.txt fails the pattern and sub.pkt
  // is a directory.
  fs::create_directory(at("other/sub.pkt"));
  platform::DirSearch s;
  for (const std::string &pattern : {at("empty/*.pkt"), at("missing/*.pkt"), at("other/*.pkt")}) {
    EXPECT_FALSE(s.first(pattern.c_str(), platform::kArchiveAttribute)) << pattern;
    EXPECT_FALSE(s.next()) << pattern;
    EXPECT_STREQ(s.name(), "") << pattern;
  }
}

TEST_F(DirSearchTest, NewSearchForgetsThePreviousOne) {
  fs::create_directory(at("full"));
  fs::create_directory(at("empty"));
  etest::writeFile(at("full/1.pkt"), "");
  etest::writeFile(at("full/2.pkt"), "");
  platform::DirSearch s;
  ASSERT_TRUE(s.first(at("full/*.pkt").c_str(), platform::kArchiveAttribute));
  EXPECT_STREQ(s.name(), "1.pkt");
  // 2.pkt is still unread here. A failed first() has to drop it, or the next() below would return
  // a match from the old directory.
  EXPECT_FALSE(s.first(at("empty/*.pkt").c_str(), platform::kArchiveAttribute));
  EXPECT_FALSE(s.next());
}

using FullPathTest = InScratchDir;

TEST_F(FullPathTest, ResolvesAgainstTheCurrentDirectory) {
  fs::create_directories(at("a/b"));
  fs::current_path(at("a/b"));
  struct Case {
    const char *name;
    std::string full;
  };
  // Only a/b exists, so the result cannot depend on the named files being there. In c//d/./e/../f
  // the doubled slash collapses, the dot goes and .. takes e away, leaving c/d/f. A trailing slash
  // is kept, and .. at the root stays at the root.
  const Case cases[] = {
      {"x.cfg", at("a/b/x.cfg")},
      {"./x.cfg", at("a/b/x.cfg")},
      {"../x.cfg", at("a/x.cfg")},
      {"..", at("a")},
      {".", at("a/b")},
      {"c//d/./e/../f", at("a/b/c/d/f")},
      {"sub/", at("a/b/sub/")},
      {"/usr/./lib/../bin", "/usr/bin"},
      {"/../..", "/"},
      {"/", "/"},
  };
  for (const Case &c : cases) {
    char buf[512];
    ASSERT_TRUE(platform::fullPath(c.name, buf, sizeof buf)) << c.name;
    EXPECT_EQ(std::string(buf), c.full) << c.name;
  }
}

TEST_F(FullPathTest, FailsForEmptyNameOrSmallBuffer) {
  char buf[8] = "intact";
  EXPECT_FALSE(platform::fullPath("", buf, sizeof buf));
  EXPECT_FALSE(platform::fullPath(nullptr, buf, sizeof buf));
  // The path has five characters and needs a sixth byte for the terminator, so a size of 5 fails
  // and 6 just fits.
  EXPECT_FALSE(platform::fullPath("/abcd", buf, 5));
  EXPECT_TRUE(platform::fullPath("/abcd", buf, 6));
  EXPECT_STREQ(buf, "/abcd");
  EXPECT_FALSE(platform::fullPath("relative-name-longer-than-the-buffer", buf, sizeof buf));
}

TEST_F(InScratchDir, CurrentDirAndChangeDir) {
  fs::create_directory(at("sub"));
  char buf[1024];
  ASSERT_TRUE(platform::currentDir(buf, sizeof buf));
  EXPECT_EQ(std::string(buf), root());
  // A size equal to the path's length leaves no room for the terminator; one byte more is enough.
  EXPECT_FALSE(platform::currentDir(buf, root().size()));
  EXPECT_TRUE(platform::currentDir(buf, root().size() + 1));

  EXPECT_TRUE(platform::changeDir("sub"));
  EXPECT_EQ(etest::currentDirectory(), at("sub"));
  EXPECT_FALSE(platform::changeDir("missing"));
  EXPECT_EQ(etest::currentDirectory(), at("sub"));
}

using FileTest = InScratchDir;

TEST_F(FileTest, ReplaceFileKeepsTargetPermissions) {
  etest::writeFile(at("target"), "old");
  etest::writeFile(at("source"), "new");
  // The two modes differ so that the result shows whose survived: a bare rename would carry the
  // source's 0600 over to the target.
  ASSERT_EQ(chmod(at("target").c_str(), 0640), 0);
  ASSERT_EQ(chmod(at("source").c_str(), 0600), 0);
  EXPECT_TRUE(platform::replaceFile(at("source").c_str(), at("target").c_str()));
  EXPECT_EQ(etest::readFile(at("target")), "new");
  EXPECT_FALSE(etest::fileExists(at("source")));
  struct stat st {};
  ASSERT_EQ(stat(at("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileTest, ReplaceFileCreatesMissingTargetAndFailsForMissingSource) {
  etest::writeFile(at("source"), "new");
  EXPECT_TRUE(platform::replaceFile(at("source").c_str(), at("target").c_str()));
  EXPECT_EQ(etest::readFile(at("target")), "new");
  // The first call used up the source, so this one has nothing to move and must leave the target's
  // content alone.
  EXPECT_FALSE(platform::replaceFile(at("source").c_str(), at("target").c_str()));
  EXPECT_EQ(etest::readFile(at("target")), "new");
}

// A rename without replacing never replaces another file, and finishes
// one cut off after its first step: a target that is the source's own
// file under a second name.
TEST_F(FileTest, RenameNoReplaceFinishesACutOffRenameAndReplacesNothing) {
  const struct {
    const char *what;
    bool secondName;   // target: another name of source's file
    bool otherFile;    // target: a file of its own
    bool renamed;
  } cases[] = {
      {"no target", false, false, true},
      {"the source's second name", true, false, true},
      {"another file", false, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(at("a.pkt"));
    fs::remove(at("a.bad"));
    etest::writeFile(at("a.pkt"), "packet");
    if (c.secondName) {
      ASSERT_EQ(link(at("a.pkt").c_str(), at("a.bad").c_str()), 0);
    }
    if (c.otherFile) etest::writeFile(at("a.bad"), "set aside before");
    errno = 0;
    EXPECT_EQ(platform::renameNoReplace(at("a.pkt").c_str(), at("a.bad").c_str()), c.renamed);
    EXPECT_EQ(etest::fileExists(at("a.pkt")), !c.renamed);
    EXPECT_EQ(etest::readFile(at("a.bad")), c.otherFile ? "set aside before" : "packet");
    if (!c.renamed) {
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(etest::readFile(at("a.pkt")), "packet");
    }
  }
}

TEST_F(FileTest, RemoveFile) {
  etest::writeFile(at("x.pkt"), "");
  EXPECT_TRUE(platform::removeFile(at("x.pkt").c_str()));
  EXPECT_FALSE(etest::fileExists(at("x.pkt")));
  EXPECT_FALSE(platform::removeFile(at("x.pkt").c_str()));
}

TEST_F(FileTest, SyncFileWritesOutBufferedData) {
  std::FILE *f = std::fopen(at("db").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("links", f);
  EXPECT_TRUE(platform::syncFile(f));
  // Read while f is still open, because fclose would flush the buffer itself and hide a syncFile
  // that did not.
  EXPECT_EQ(etest::readFile(at("db")), "links");
  std::fclose(f);
}

// Lowers the soft limit for the test and puts the old limits back after.
class OpenFileLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0); }
  void TearDown() override { setrlimit(RLIMIT_NOFILE, &saved_); }
  rlim_t soft() const {
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    return now.rlim_cur;
  }
  // Starts from the saved limits so that only the soft one changes. An unprivileged process that
  // lowered its hard limit could not raise it again in TearDown.
  bool setSoft(rlim_t value) {
    rlimit lowered = saved_;
    lowered.rlim_cur = value;
    return setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  rlimit saved_{};
};

TEST_F(OpenFileLimitTest, RaisesSoftLimitAsFarAsHardLimitAllows) {
  // A soft limit may not exceed the hard one, so setSoft(64) would fail here. Infinity is tested
  // by itself, as its numeric value need not be the largest.
  if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < 64) GTEST_SKIP() << "hard limit below 64";
  ASSERT_TRUE(setSoft(64));
  platform::raiseOpenFileLimit(200);
  // A hard limit of 4096 gives 200, one of 128 gives 128.
  rlim_t expected = saved_.rlim_max == RLIM_INFINITY || saved_.rlim_max >= 200 ? 200 : saved_.rlim_max;
  EXPECT_GE(soft(), expected);
}

TEST_F(OpenFileLimitTest, NeverLowersTheLimit) {
  if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < 512) GTEST_SKIP() << "hard limit below 512";
  ASSERT_TRUE(setSoft(512));
  platform::raiseOpenFileLimit(200);
  EXPECT_EQ(soft(), 512u);
  // The equality also catches -1 being converted to the unsigned rlim_t, where it would become a
  // huge request and raise the limit.
  platform::raiseOpenFileLimit(-1);
  EXPECT_EQ(soft(), 512u);
}

// The clock of the code given no file system is the one handed over, and
// the system's again once it is taken back.
TEST(ClockTest, LibraryClockIsTheFileSystemsHandedOver) {
  // Fixes the zone so that localNow() gives the same fields on every machine; tzset makes the C
  // library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t pinned = 946685100;  // 2000-01-01 00:05:00
  etest::FaultFileSystem pinnedFiles;
  pinnedFiles.pinClock(pinned);
  platform::useClockOf(&pinnedFiles);
  EXPECT_EQ(platform::clockFiles().now(), pinned);
  std::tm t = platform::clockFiles().localNow();
  // tm_year counts from 1900 and tm_mon from 0, so January 2000 reads as 100 and 0.
  EXPECT_EQ(t.tm_year, 100);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_min, 5);
  EXPECT_EQ(t.tm_sec, 0);
  // The checks above are EXPECTs, which go on after a failure, so this line is still reached and
  // the pinned clock does not leak into later tests.
  platform::useClockOf(nullptr);
  EXPECT_EQ(&platform::clockFiles(), &platform::systemFileSystem());
  std::time_t now = std::time(nullptr);
  // The clock is read after now, so the difference is normally zero or negative; it may lag by up
  // to five seconds.
  EXPECT_LE(now - platform::clockFiles().now(), 5);
  EXPECT_GT(platform::clockFiles().now(), pinned);
}

TEST(OwnPathTest, IsTheAbsolutePathOfTheRunningProgram) {
  std::string own = platform::ownPath("ignored");
  EXPECT_TRUE(fs::path(own).is_absolute()) << own;
  // Ties the test to the name of the test binary: renaming that program means changing this
  // string.
  EXPECT_EQ(fs::path(own).filename(), "platform_tests");
  EXPECT_TRUE(fs::is_regular_file(own));
}

// A run confined to some cores (taskset) counts only those, so that it
// starts no more threads than they carry.
TEST(UsableCoresTest, CountsTheCoresOfTheAffinityMask) {
#if defined(__linux__)
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::usableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  unsigned confined = platform::usableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(confined, 1u);
#else
  EXPECT_GE(platform::usableCores(), 1u);
#endif
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ETRAIL_TEST_GLIBC_HEAP 1
#endif

#ifdef ETRAIL_TEST_GLIBC_HEAP
std::size_t residentBytes() {
  long pages = 0, resident = 0;
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Touched blocks of size bytes, count of them.
std::vector<char *> touchedBlocks(std::size_t count, std::size_t size) {
  std::vector<char *> blocks;
  for (std::size_t i = 0; i < count; i++) {
    blocks.push_back(static_cast<char *>(std::malloc(size)));
    std::memset(blocks.back(), 1, size);
  }
  return blocks;
}

void freeAll(std::vector<char *> &blocks) {
  for (char *block : blocks) std::free(block);
  blocks.clear();
}

// Runs check in a child process, whose heap settings it may change: the
// exit status says whether it held.
bool heldInAChild(bool (*check)()) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(check() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr std::size_t kMiB = 1024 * 1024;

// Freed memory that the heap keeps, between blocks still held, goes back
// to the system.
bool releasedWhenAsked() {
  std::vector<char *> blocks = touchedBlocks(2048, 16 * 1024);
  for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
  std::size_t kept = residentBytes();
  platform::releaseFreeMemory();
  std::size_t released = residentBytes();
  for (std::size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i]);
  return released + 8 * kMiB < kept;
}

// Once a block of 16 MiB was freed, the heap keeps blocks of 1 MiB for
// itself when they are freed; from the size given on, they go back.
bool blocksGoBackFromTheSizeGiven() {
  std::vector<char *> large = touchedBlocks(1, 16 * kMiB);
  freeAll(large);
  platform::returnBlocksWhenFreedFrom(64 * 1024);
  std::vector<char *> blocks = touchedBlocks(32, kMiB);
  std::size_t held = residentBytes();
  freeAll(blocks);
  return residentBytes() + 24 * kMiB < held;
}
#endif

// What threads freed is handed back to the system between a run's steps,
// and the blocks of the write-back go back as they are freed: without
// either, the peak of a run holds what every thread ever freed.
TEST(FreedMemoryTest, GoesBackToTheSystem) {
#ifdef ETRAIL_TEST_GLIBC_HEAP
  EXPECT_TRUE(heldInAChild(releasedWhenAsked));
  EXPECT_TRUE(heldInAChild(blocksGoBackFromTheSizeGiven));
#else
  GTEST_SKIP() << "the C library's heap is not glibc's, or a sanitizer's stands in for it";
#endif
}

}  // namespace

namespace {

// The descriptors open in this process.
int openDescriptors() {
  // F_GETFD only queries, so probing changes nothing. Descriptors from 4096 up are not counted.
  int open = 0;
  for (int fd = 0; fd < 4096; fd++)
    if (fcntl(fd, F_GETFD) != -1) open++;
  return open;
}

using DirectoryLockTest = InScratchDir;

// The directory's lock decides: whatever becomes of the lock file, a
// second holder (another run, even in this process) is kept out until
// the first lets go. A program that locks only the file keeps it out too.
TEST_F(DirectoryLockTest, HoldsWhateverBecomesOfTheLockFile) {
  const struct {
    const char *name;
    // A plain function pointer suffices because the lambdas capture nothing; they act on run.bsy
    // in the current directory.
    void (*change)();
  } cases[] = {
      {"left", [] {}},
      {"deleted", [] { fs::remove("run.bsy"); }},
      {"replaced", [] {
         etest::writeFile("new.bsy", "");
         // The rename puts a different file under the name, so a lock on the old file alone would
         // go unnoticed by whoever opens run.bsy next.
         fs::rename("new.bsy", "run.bsy");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that second's lock ends with the round; otherwise first.take
    // would be busy in the next one.
    platform::DirectoryLock first, second;
    ASSERT_EQ(first.take("run.bsy", false).kind, platform::LockOutcome::kHeld);
    EXPECT_TRUE(fs::is_regular_file("run.bsy"));
    c.change();
    EXPECT_EQ(second.take("run.bsy", false).kind, platform::LockOutcome::kBusy);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.take("run.bsy", false).kind, platform::LockOutcome::kHeld);
  }
  // The other way round: only the file is locked and the directory is free, so kBusy can come only
  // from take() trying the file as well.
  platform::FileLock fileOnly;
  ASSERT_TRUE(fileOnly.tryLock("run.bsy"));
  platform::DirectoryLock lock;
  EXPECT_EQ(lock.take("run.bsy", false).kind, platform::LockOutcome::kBusy);
}

// Held, the lock keeps the directory's descriptor open and no other; on
// standard input's descriptor it keeps none beside those it found.
TEST_F(DirectoryLockTest, CostsOneDescriptorOrNoneOnStandardInput) {
  int before = openDescriptors();
  {
    platform::DirectoryLock lock;
    ASSERT_EQ(lock.take("run.bsy", false).kind, platform::LockOutcome::kHeld);
    // One more, not two: the lock file's own descriptor is not left open once take() returns.
    EXPECT_EQ(openDescriptors(), before + 1);
  }
  EXPECT_EQ(openDescriptors(), before);
  // Taking the lock with true puts the directory on descriptor 0, which would cost the test
  // program its own standard input.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int start = openDescriptors();
    platform::DirectoryLock lock;
    bool held = lock.take("run.bsy", true).kind == platform::LockOutcome::kHeld;
    struct stat st {};
    bool onInput = fstat(0, &st) == 0 && S_ISDIR(st.st_mode);
    platform::DirectoryLock other;
    bool excludes = other.take("run.bsy", false).kind == platform::LockOutcome::kBusy;
    // The arguments are evaluated while lock is still held. With descriptor 0 open beforehand,
    // start already counts it, so the directory in its place adds nothing. _exit skips the exit
    // handlers and stdio buffers copied from the parent.
    _exit(held && onInput && excludes && openDescriptors() == start ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WIFEXITED comes first because a child killed by a signal has no exit status to read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
