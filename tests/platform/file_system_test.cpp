// The file-system seam: the system's files as the run sees them, the
// replacing write that keeps a database whole, and the test file system
// that fails chosen operations.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

platform::FileSystem &systemFiles() { return platform::systemFileSystem(); }

std::string readAll(platform::File &file) {
  std::string out;
  char block[7];  // small, so that reads end inside the file too
  for (std::size_t got; (got = file.read(block, sizeof block)) > 0;) out.append(block, got);
  return out;
}

bool writeText(platform::File &file, const std::string &text) { return file.write(text.data(), text.size()); }

using SystemFileSystemTest = etest::InScratchDir;

TEST_F(SystemFileSystemTest, OpensReadsWritesAndSeeks) {
  platform::FileSystem &files = systemFiles();
  EXPECT_EQ(files.open("missing.lkd", "rb"), nullptr);
  EXPECT_EQ(files.open("missing.lkd", "r+b"), nullptr);
  EXPECT_FALSE(etest::fileExists("missing.lkd"));

  std::unique_ptr<platform::File> db = files.open("1.lkd", "w+b");
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(writeText(*db, std::string("abc\0def\n", 8)));
  EXPECT_TRUE(db->seek(0, SEEK_SET));
  EXPECT_EQ(readAll(*db), std::string("abc\0def\n", 8));
  EXPECT_TRUE(db->close());
  db.reset();

  db = files.open("1.lkd", "r+b");
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->seek(2, SEEK_SET));
  EXPECT_TRUE(writeText(*db, "X"));
  EXPECT_TRUE(db->seek(0, SEEK_END));
  EXPECT_TRUE(writeText(*db, "Z"));
  EXPECT_FALSE(db->seek(-1, SEEK_SET));
  EXPECT_TRUE(db->flush());
  // Flushed bytes are visible to another reader while the file is open.
  EXPECT_EQ(etest::readFile("1.lkd"), std::string("abX\0def\nZ", 9));
  EXPECT_TRUE(db->sync());
  EXPECT_FALSE(db->failed());
  EXPECT_TRUE(db->close());
  db.reset();

  db = files.open("1.lkd", "rb");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(readAll(*db), std::string("abX\0def\nZ", 9));
  EXPECT_FALSE(db->failed());
}

TEST_F(SystemFileSystemTest, TextModesAndAppending) {
  platform::FileSystem &files = systemFiles();
  {
    std::unique_ptr<platform::File> report = files.open("1.pth", "w");
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(writeText(*report, "one\n"));
  }
  {
    std::unique_ptr<platform::File> log = files.open("1.pth", "a");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(writeText(*log, "two\n"));
  }
  EXPECT_EQ(etest::readFile("1.pth"), etest::textMode("one\ntwo\n"));
  // "w" cuts an existing file.
  { std::unique_ptr<platform::File> again = files.open("1.pth", "w"); }
  EXPECT_EQ(etest::readFile("1.pth"), "");
}

// msvcrt reads nothing there but keeps no error.
#ifndef _WIN32
TEST_F(SystemFileSystemTest, ReadingAFileOpenedForWritingFails) {
  std::unique_ptr<platform::File> out = systemFiles().open("w.lkd", "wb");
  ASSERT_NE(out, nullptr);
  char c;
  EXPECT_EQ(out->read(&c, 1), 0u);
  EXPECT_TRUE(out->failed());
}
#endif

TEST_F(SystemFileSystemTest, ReplaceAndRemove) {
  platform::FileSystem &files = systemFiles();
  etest::writeFile("2.lkd", "old");
  etest::writeFile("2.lkn", "new");
#ifndef _WIN32
  ASSERT_EQ(chmod("2.lkd", 0640), 0);
  ASSERT_EQ(chmod("2.lkn", 0600), 0);
#endif
  EXPECT_TRUE(files.replace("2.lkn", "2.lkd"));
  EXPECT_EQ(etest::readFile("2.lkd"), "new");
  EXPECT_FALSE(etest::fileExists("2.lkn"));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat("2.lkd", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
  // A missing target is created; a missing source changes nothing.
  etest::writeFile("3.lkn", "three");
  EXPECT_TRUE(files.replace("3.lkn", "3.lkd"));
  EXPECT_EQ(etest::readFile("3.lkd"), "three");
  EXPECT_FALSE(files.replace("3.lkn", "3.lkd"));
  EXPECT_EQ(etest::readFile("3.lkd"), "three");

  EXPECT_TRUE(files.remove("3.lkd"));
  EXPECT_FALSE(etest::fileExists("3.lkd"));
  EXPECT_FALSE(files.remove("3.lkd"));
}

// A file is deleted only when it is the one read; another in its place
// stays under its name, and an aside name in use is never replaced.
TEST_F(SystemFileSystemTest, RemoveIfReadDeletesOnlyTheFileRead) {
  platform::FileSystem &files = systemFiles();
  const struct {
    const char *name;
    bool renamedOver;  // another file took the name after the reading
    bool asideInUse;
    bool missing;
    platform::Removal removal;
    const char *left;  // what a.pkt holds after; null: it is gone
  } cases[] = {
      {"the file read", false, false, false, platform::Removal::kRemoved, nullptr},
      {"a newer file renamed over it", true, false, false, platform::Removal::kKept, "newer"},
      {"the aside name in use", false, true, false, platform::Removal::kAsideTaken, "read"},
      {"no file of the name", false, false, true, platform::Removal::kKept, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::writeFile("a.pkt", "read");
    platform::FileIdentity read;
    ASSERT_TRUE(files.identify("a.pkt", read));
    if (c.renamedOver) {
      etest::writeFile("new.tmp", "newer");
      ASSERT_TRUE(files.replace("new.tmp", "a.pkt"));
    }
    if (c.asideInUse) etest::writeFile("a.1.pkt", "someone's");
    if (c.missing) files.remove("a.pkt");
    EXPECT_EQ(files.removeIfRead("a.pkt", read, "a.1.pkt"), c.removal);
    if (c.left) {
      EXPECT_EQ(etest::readFile("a.pkt"), c.left);
    } else {
      EXPECT_FALSE(etest::fileExists("a.pkt"));
    }
    EXPECT_EQ(etest::fileExists("a.1.pkt"), c.asideInUse);
    if (c.asideInUse) {
      EXPECT_EQ(etest::readFile("a.1.pkt"), "someone's");
    }
    files.remove("a.pkt");
    files.remove("a.1.pkt");
  }
}

TEST_F(SystemFileSystemTest, ListsMatchingFilesByNameInOrder) {
  const std::string in = std::string("in") + platform::kDirSeparator;
  fs::create_directory("in");
  for (const char *name : {"c.pkt", "B.PKT", "a.Pkt", "10.pkt", "2.pkt", "notes.txt", "x.pkt.bak"})
    etest::writeFile(in + name, "");
  fs::create_directory(in + "dir.pkt");
  std::vector<std::string> found{"left over"};
  EXPECT_TRUE(systemFiles().list(in + "*.pkt", found));
#ifdef _WIN32
  // A Windows directory search gives the file system's order.
  std::sort(found.begin(), found.end());
#endif
  EXPECT_EQ(found, (std::vector<std::string>{"10.pkt", "2.pkt", "B.PKT", "a.Pkt", "c.pkt"}));
  // Nothing that matches is no failure; a directory that is not there, or
  // is a file, is.
  const struct {
    std::string pattern;
    bool readable;
  } cases[] = {{"*.pkt", true},
               {in + "*.none", true},
               {std::string("missing") + platform::kDirSeparator + "*.pkt", false},
               {in + "c.pkt" + platform::kDirSeparator + "*.pkt", false}};
  for (const auto &c : cases) {
    std::vector<std::string> names{"left over"};
    EXPECT_EQ(systemFiles().list(c.pattern, names), c.readable) << c.pattern;
    EXPECT_EQ(names, std::vector<std::string>{}) << c.pattern;
  }
}

TEST(SystemClockTest, NowIsTheCalendarTime) {
  std::time_t before = std::time(nullptr);
  std::time_t now = systemFiles().now();
  EXPECT_GE(now, before);
  EXPECT_LE(now - before, 5);
}

// writeReplacing either puts the whole fresh file in the target's place or
// leaves the target as it was and no fresh file behind.
class WriteReplacingTest : public etest::InScratchDir {
 protected:
  // Writes "new" through files into 1.lkd by way of 1.lkn.
  bool write(platform::FileSystem &files, bool sync, bool callbackOk = true) {
    return platform::writeReplacing(files, "1.lkn", "1.lkd", "wb", sync, [&](platform::File &file) {
      called++;
      return writeText(file, "new") && callbackOk;
    });
  }
  int called = 0;
};

TEST_F(WriteReplacingTest, ReplacesTheTargetWhole) {
  for (bool sync : {true, false}) {
    etest::writeFile("1.lkd", "old content");
    EXPECT_TRUE(write(systemFiles(), sync)) << sync;
    EXPECT_EQ(etest::readFile("1.lkd"), "new") << sync;
    EXPECT_FALSE(etest::fileExists("1.lkn")) << sync;
  }
  fs::remove("1.lkd");
  EXPECT_TRUE(write(systemFiles(), true));
  EXPECT_EQ(etest::readFile("1.lkd"), "new");
}

TEST_F(WriteReplacingTest, TextModeWritesLineEndsOfThePlatform) {
  EXPECT_TRUE(platform::writeReplacing(systemFiles(), "1.ptn", "1.pth", "w", false,
                                       [](platform::File &file) { return writeText(file, "a\nb\n"); }));
  EXPECT_EQ(etest::readFile("1.pth"), etest::textMode("a\nb\n"));
}

TEST_F(WriteReplacingTest, AnyFailureKeepsTheTargetAndRemovesTheFreshFile) {
  const struct {
    const char *name;
    bool fault;
    etest::FileOp op;
    const char *suffix;
    bool sync;
    bool callbackOk;
    bool wantCalled;
  } cases[] = {
      {"the write callback fails", false, etest::FileOp::kWrite, "", true, false, true},
      {"a write fails", true, etest::FileOp::kWrite, "1.lkn", true, true, true},
      {"the sync fails", true, etest::FileOp::kSync, "1.lkn", true, true, true},
      {"the fresh file cannot be made", true, etest::FileOp::kOpen, "1.lkn", true, true, false},
      {"the replace fails", true, etest::FileOp::kReplace, "1.lkd", false, true, true},
  };
  for (const auto &c : cases) {
    for (bool targetExists : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (targetExists ? ", target exists" : ", no target"));
      if (targetExists)
        etest::writeFile("1.lkd", "old content");
      else
        fs::remove("1.lkd");
      etest::FaultFileSystem files;
      if (c.fault) files.fail(c.op, 1, EIO, c.suffix);
      called = 0;
      EXPECT_FALSE(write(files, c.sync, c.callbackOk));
      EXPECT_EQ(files.injected(), c.fault ? 1 : 0);
      EXPECT_EQ(called, c.wantCalled ? 1 : 0);
      EXPECT_EQ(etest::fileExists("1.lkd"), targetExists);
      if (targetExists) {
        EXPECT_EQ(etest::readFile("1.lkd"), "old content");
      }
      EXPECT_FALSE(etest::fileExists("1.lkn"));
    }
  }
}

// Without sync the data is only flushed, so a failing sync does no harm.
TEST_F(WriteReplacingTest, SyncOnlyWhenAsked) {
  etest::FaultFileSystem files;
  files.fail(etest::FileOp::kSync, 1, EIO, "", 0);
  EXPECT_TRUE(write(files, false));
  EXPECT_EQ(files.injected(), 0);
  EXPECT_EQ(etest::readFile("1.lkd"), "new");
}

#ifndef _WIN32
// Links are written through, never followed into a planted target: a link
// planted with the new file's name leaves its victim untouched, and a
// database that is itself a link has its final file replaced while the
// link stays.
TEST_F(WriteReplacingTest, LinksAreWrittenThroughAndNeverFollowedWhenCreating) {
  etest::writeFile("victim", "must stay");
  fs::create_symlink("victim", "1.lkn");
  etest::writeFile("1.lkd", "old");
  EXPECT_TRUE(write(systemFiles(), true));
  EXPECT_EQ(etest::readFile("victim"), "must stay");
  EXPECT_EQ(etest::readFile("1.lkd"), "new");
  EXPECT_FALSE(fs::is_symlink("1.lkd"));

  fs::create_directory("data");
  etest::writeFile(at("data/real1.lkd"), "old");
  fs::remove("1.lkd");
  fs::create_symlink("data/real1.lkd", "1.lkd");
  fs::create_symlink("../victim", at("data/1.lkn"));
  EXPECT_TRUE(write(systemFiles(), true));
  EXPECT_TRUE(fs::is_symlink("1.lkd"));
  EXPECT_EQ(etest::readFile(at("data/real1.lkd")), "new");
  EXPECT_EQ(etest::readFile("victim"), "must stay");
  EXPECT_FALSE(fs::exists(at("data/1.lkn")));
  EXPECT_FALSE(fs::exists("1.lkn"));
}

// The file replaced keeps its permission bits, and so does the final file
// of a link; a new target gets those of a file created.
TEST_F(WriteReplacingTest, KeepsThePermissionBitsOfTheFileReplaced) {
  auto bits = [](const std::string &name) { return fs::status(name).permissions() & fs::perms::mask; };
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  etest::writeFile("1.lkd", "old");
  fs::permissions("1.lkd", kept);
  EXPECT_TRUE(write(systemFiles(), true));
  EXPECT_EQ(bits("1.lkd"), kept);

  fs::create_directory("data");
  etest::writeFile(at("data/real1.lkd"), "old");
  fs::permissions(at("data/real1.lkd"), kept | fs::perms::others_read);
  fs::remove("1.lkd");
  fs::create_symlink("data/real1.lkd", "1.lkd");
  EXPECT_TRUE(write(systemFiles(), true));
  EXPECT_EQ(bits(at("data/real1.lkd")), kept | fs::perms::others_read);

  fs::remove("1.lkd");
  etest::writeFile("created", "");
  EXPECT_TRUE(write(systemFiles(), true));
  EXPECT_EQ(bits("1.lkd"), bits("created"));
}

// A file this process may not write is not replaced. Root may write any
// file, so as root the check runs in a child that has become nobody.
TEST_F(WriteReplacingTest, FileThatMayNotBeWrittenIsKept) {
  etest::writeFile("1.lkd", "old");
  fs::permissions("1.lkd", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto check = [this] {
    bool written = write(systemFiles(), true);
    return !written && etest::readFile("1.lkd") == "old" && !fs::exists("1.lkn") ? 0 : 1;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(check(), 0);
    return;
  }
  const uid_t nobody = 65534;
  ASSERT_EQ(chown(root().c_str(), nobody, nobody), 0);
  ASSERT_EQ(chown("1.lkd", nobody, nobody), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(setgid(nobody) == 0 && setuid(nobody) == 0 ? check() : 2);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(etest::readFile("1.lkd"), "old");
}
#endif

// One operation of a kind on the file name, on a fresh handle; whether it
// succeeded, and errno right after it.
struct Attempt {
  bool ok;
  int error;
};

Attempt attempt(etest::FaultFileSystem &files, etest::FileOp op, const std::string &name) {
  errno = 0;
  Attempt result{false, 0};
  std::unique_ptr<platform::File> file;
  switch (op) {
    case etest::FileOp::kOpen:
      file = files.open(name, "rb");
      result.ok = file != nullptr;
      break;
    case etest::FileOp::kRead: {
      file = files.open(name, "rb");
      char c = 0;
      result.ok = file && file->read(&c, 1) == 1 && !file->failed();
      break;
    }
    case etest::FileOp::kWrite:
      file = files.open(name, "a");
      result.ok = file && file->write("w", 1) && !file->failed();
      break;
    case etest::FileOp::kSync:
      file = files.open(name, "r+b");
      result.ok = file && file->sync();
      break;
    case etest::FileOp::kReplace:
      etest::writeFile(name + ".new", "x");
      result.ok = files.replace(name + ".new", name);
      break;
    case etest::FileOp::kLock: {
      std::unique_ptr<platform::DirectoryLock> lock;
      result.ok = files.lockDirectory(name, lock).kind == platform::LockOutcome::kHeld && lock;
      break;
    }
    case etest::FileOp::kRemoveIfRead: {
      etest::writeFile(name, "data");
      platform::FileIdentity id;
      result.ok = files.identify(name, id) && files.removeIfRead(name, id, name + ".aside") == platform::Removal::kRemoved;
      break;
    }
  }
  result.error = errno;
  if (!result.ok) fs::remove(name + ".new");
  return result;
}

using FaultFileSystemTest = etest::InScratchDir;

TEST_F(FaultFileSystemTest, StrikesExactlyTheNthOperationOfItsKindOnItsNames) {
  const struct {
    const char *name;
    etest::FileOp op;
    int error;
  } kinds[] = {
      {"open", etest::FileOp::kOpen, EACCES},      {"read", etest::FileOp::kRead, EIO},
      {"write", etest::FileOp::kWrite, ENOSPC},    {"sync", etest::FileOp::kSync, EIO},
      {"replace", etest::FileOp::kReplace, EXDEV}, {"lock", etest::FileOp::kLock, ENOLCK},
      {"removeIfRead", etest::FileOp::kRemoveIfRead, EPERM},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.name);
    etest::writeFile("2.lkd", "data");
    etest::writeFile("12.lkx", "data");
    etest::FaultFileSystem files;
    // Operations before the fault is set do not count.
    EXPECT_TRUE(attempt(files, k.op, "2.lkd").ok);
    files.fail(k.op, 3, k.error, "2.lkd");
    std::vector<bool> outcomes;
    for (int i = 0; i < 5; i++) {
      // Other names never count nor fail.
      EXPECT_TRUE(attempt(files, k.op, "12.lkx").ok) << i;
      Attempt a = attempt(files, k.op, "2.lkd");
      outcomes.push_back(a.ok);
      if (!a.ok) {
        EXPECT_EQ(a.error, k.error);
      }
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(files.injected(), 1);
  }
}

TEST_F(FaultFileSystemTest, CountAndEmptySuffix) {
  const struct {
    int nth, count;
    std::vector<bool> outcomes;
  } cases[] = {
      {2, 1, {true, false, true, true, true}},
      {2, 2, {true, false, false, true, true}},
      {2, 0, {true, false, false, false, false}},
      {1, 0, {false, false, false, false, false}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("nth " + std::to_string(c.nth) + " count " + std::to_string(c.count));
    etest::writeFile("a.pkt", "data");
    etest::writeFile("b.lkd", "data");
    etest::FaultFileSystem files;
    files.fail(etest::FileOp::kOpen, c.nth, ENOENT, "", c.count);
    std::vector<bool> outcomes;
    // Any name counts: the opens alternate between two files.
    for (int i = 0; i < 5; i++) outcomes.push_back(attempt(files, etest::FileOp::kOpen, i % 2 ? "a.pkt" : "b.lkd").ok);
    EXPECT_EQ(outcomes, c.outcomes);
  }
}

// A struck write writes nothing and a struck read reads nothing; the file
// goes on working after it.
TEST_F(FaultFileSystemTest, StruckTransfersMoveNoBytes) {
  etest::FaultFileSystem files;
  files.fail(etest::FileOp::kWrite, 2, ENOSPC, "1.lkn");
  files.fail(etest::FileOp::kRead, 1, EIO, "1.lkn");
  {
    std::unique_ptr<platform::File> out = files.open("1.lkn", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(writeText(*out, "one"));
    EXPECT_FALSE(out->failed());
    EXPECT_FALSE(writeText(*out, "two"));
    EXPECT_TRUE(out->failed());
    EXPECT_TRUE(writeText(*out, "three"));
  }
  EXPECT_EQ(etest::readFile("1.lkn"), "onethree");
  std::unique_ptr<platform::File> in = files.open("1.lkn", "rb");
  ASSERT_NE(in, nullptr);
  char block[16];
  EXPECT_EQ(in->read(block, sizeof block), 0u);
  EXPECT_TRUE(in->failed());
  EXPECT_EQ(in->read(block, sizeof block), 8u);
  EXPECT_EQ(files.injected(), 2);
}

TEST_F(FaultFileSystemTest, PinnedClockAndPassedThroughOperations) {
  etest::useUtcLocalTime();
  etest::FaultFileSystem files;
  std::time_t before = std::time(nullptr);
  EXPECT_LE(files.now() - before, 5);
  files.pinClock(946685100);  // 2000-01-01 00:05:00 UTC
  EXPECT_EQ(files.now(), 946685100);
  std::tm local = files.localNow();
  EXPECT_EQ(local.tm_year, 100);
  EXPECT_EQ(local.tm_mon, 0);
  EXPECT_EQ(local.tm_mday, 1);
  EXPECT_EQ(local.tm_hour, 0);
  EXPECT_EQ(local.tm_min, 5);

  etest::writeFile("a.pkt", "");
  etest::writeFile("b.PKT", "");
  std::vector<std::string> listed;
  EXPECT_TRUE(files.list("*.pkt", listed));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a.pkt", "b.PKT"}));
  EXPECT_TRUE(files.remove("a.pkt"));
  EXPECT_FALSE(etest::fileExists("a.pkt"));
}

}  // namespace
