// updateStateFile and userStateDir: a small file that processes share,
// opened only as itself, and the directory where a user's live.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

// An update that records what it was given and puts replacement there.
struct Recorder {
  std::vector<std::string> seen;
  std::string replacement;
  bool accept = true;

  std::function<bool(std::string &)> update() {
    return [this](std::string &content) {
      seen.push_back(content);
      if (accept) content = replacement;
      return accept;
    };
  }
};

void makeDirectory(const std::string &name) { ASSERT_TRUE(std::filesystem::create_directory(name)); }

bool isDirectory(const std::string &name) {
#ifdef _WIN32
  DWORD a = GetFileAttributesA(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// A new file starts empty; what an update writes is what the next one
// sees, a shorter content leaves nothing of the longer behind, and an
// update that declines changes nothing.
TEST(UpdateStateFile, KeepsWhatEachUpdateWrote) {
  etest::TempDir dir;
  const std::string name = dir / "state";
  Recorder r;
  for (const char *content : {"a longer content\n", "short\n"}) {
    r.replacement = content;
    ASSERT_TRUE(platform::updateStateFile(name, r.update()));
  }
  r.accept = false;
  EXPECT_FALSE(platform::updateStateFile(name, r.update()));
  EXPECT_EQ(r.seen, (std::vector<std::string>{"", "a longer content\n", "short\n"}));
  EXPECT_EQ(etest::readFile(name), "short\n");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// What stands at the state file's name (in dir), made by the case; the
// update must not run, and a victim file must stay as it was (or missing).
struct RefusedCase {
  const char *name;
  const char *stateName;
  std::function<void(const etest::TempDir &dir)> make;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedState : public ::testing::TestWithParam<RefusedCase> {};

const char kVictimText[] = "the victim's own bytes\n";

void makeVictim(const etest::TempDir &dir) { etest::writeFile(dir / "victim", kVictimText); }

bool makeHardLink(const std::string &target, const std::string &name) {
#ifdef _WIN32
  return CreateHardLinkA(name.c_str(), target.c_str(), nullptr) != 0;
#else
  return link(target.c_str(), name.c_str()) == 0;
#endif
}

TEST_P(RefusedState, IsNeitherReadNorWritten) {
  etest::TempDir dir;
  GetParam().make(dir);
  const bool victim = etest::fileExists(dir / "victim");
  Recorder r;
  r.replacement = "written\n";
  EXPECT_FALSE(platform::updateStateFile(dir / GetParam().stateName, r.update()));
  EXPECT_TRUE(r.seen.empty());
  ASSERT_EQ(etest::fileExists(dir / "victim"), victim);
  if (victim) {
    EXPECT_EQ(etest::readFile(dir / "victim"), kVictimText);
  }
}

const RefusedCase kRefused[] = {
    {"Directory", "state", [](const etest::TempDir &dir) { makeDirectory(dir / "state"); }},
    {"InAMissingDirectory", "missing/state", [](const etest::TempDir &) {}},
    {"SecondHardLink", "state",
     [](const etest::TempDir &dir) {
       makeVictim(dir);
       ASSERT_TRUE(makeHardLink(dir / "victim", dir / "state"));
     }},
    {"TooLarge", "state",
     [](const etest::TempDir &dir) {
       etest::writeFile(dir / "state", std::string(platform::kMaxStateFileSize + 1, 'x'));
     }},
#ifdef _WIN32
    {"Device", "NUL", [](const etest::TempDir &) {}},
#else
    {"LinkToAFile", "state",
     [](const etest::TempDir &dir) {
       makeVictim(dir);
       ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "state").c_str()), 0);
     }},
    {"DanglingLink", "state",
     [](const etest::TempDir &dir) { ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "state").c_str()), 0); }},
    {"Fifo", "state", [](const etest::TempDir &dir) { ASSERT_EQ(mkfifo((dir / "state").c_str(), 0600), 0); }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedState, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase> &p) { return std::string(p.param.name); });

#ifdef _WIN32
// While a process has the file open, the name stays with it: neither
// removed nor replaced, so that every process locks the same file.
TEST(UpdateStateFile, WhileOpenTheNameCannotBeTakenAway) {
  etest::TempDir dir;
  const std::string name = dir / "state", other = dir / "other";
  etest::writeFile(name, "old\n");
  etest::writeFile(other, "other\n");
  bool removed = true, replaced = true;
  ASSERT_TRUE(platform::updateStateFile(name, [&](std::string &content) {
    removed = platform::removeFile(name.c_str());
    replaced = platform::replaceFile(other.c_str(), name.c_str());
    content = "new\n";
    return true;
  }));
  EXPECT_FALSE(removed);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(etest::readFile(name), "new\n");
}
#else
// A process waiting for the lock while another file is put in the name's
// place (a restored backup, an editor's save) updates the new file, not
// the one it had opened.
TEST(UpdateStateFile, AFilePutInTheNamesPlaceWhileWaitingIsTheOneUpdated) {
  etest::TempDir dir;
  const std::string name = dir / "state";
  etest::writeFile(name, "old\n");
  platform::FileLock holder;
  std::FILE *held = std::fopen(name.c_str(), "r+b");
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(holder.lock(held));
  Recorder r;
  r.replacement = "updated\n";
  bool updated = false;
  std::thread waiter([&] { updated = platform::updateStateFile(name, r.update()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  etest::writeFile(dir / "fresh", "fresh\n");
  ASSERT_TRUE(platform::replaceFile((dir / "fresh").c_str(), name.c_str()));
  holder.unlock();
  waiter.join();
  std::rewind(held);
  char old[16] = {};
  EXPECT_EQ(std::fread(old, 1, sizeof old, held), 4u);
  std::fclose(held);
  EXPECT_TRUE(updated);
  EXPECT_EQ(r.seen, std::vector<std::string>{"fresh\n"});
  EXPECT_EQ(etest::readFile(name), "updated\n");
  EXPECT_STREQ(old, "old\n");
}
#endif

// The variable that names where a user's state goes.
#ifdef _WIN32
const char kStateVariable[] = "LOCALAPPDATA";
#else
const char kStateVariable[] = "XDG_STATE_HOME";
#endif

TEST(UserStateDir, IsCreatedInTheUsersStateDirectory) {
  etest::TempDir dir;
  const std::string base = dir / "state";
  makeDirectory(base);
  etest::ScopedEnv env(kStateVariable, base.c_str());
  const std::string expected = base + platform::kDirSeparator + "etrail";
  EXPECT_EQ(platform::userStateDir(), expected);
  EXPECT_TRUE(isDirectory(expected));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

#ifdef _WIN32
TEST(UserStateDir, NoneWithoutLocalAppData) {
  etest::ScopedEnv env(kStateVariable, nullptr);
  EXPECT_EQ(platform::userStateDir(), "");
}
#else
// Without an absolute XDG_STATE_HOME the state goes below HOME, parents
// created as needed.
TEST(UserStateDir, FallsBackToTheHomeDirectory) {
  etest::TempDir dir;
  etest::ScopedEnv home("HOME", dir.path().c_str());
  for (const char *xdg : {static_cast<const char *>(nullptr), "relative/state"}) {
    etest::ScopedEnv env(kStateVariable, xdg);
    EXPECT_EQ(platform::userStateDir(), dir / ".local/state/etrail");
  }
  EXPECT_TRUE(isDirectory(dir / ".local/state/etrail"));
}

TEST(UserStateDir, NoneWhereItCannotBeMade) {
  etest::TempDir dir;
  etest::writeFile(dir / "file", "");
  etest::ScopedEnv env(kStateVariable, (dir / "file").c_str());
  EXPECT_EQ(platform::userStateDir(), "");
}
#endif

}  // namespace
