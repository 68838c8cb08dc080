// The directory guard with drive letters: the caller's drive and
// directory come back whatever drive the guard moved to.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "lib/filename.h"
#include "tests/windows/win_support.h"

namespace {

using wtest::ScratchDir;

// Folds ASCII letters only, for comparing paths whose spelling may differ in case.
std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The test starts in a scratch directory on a second drive where there is
// one (the caller), with a node directory on the scratch drive.
class Win32CDir : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = wtest::currentDir();
    std::string otherParent = wtest::otherDriveDir();
    // Without a second drive caller_ stays null and callerDir() falls back to the scratch
    // directory that holds FIDO.
    if (!otherParent.empty()) caller_.reset(new ScratchDir(otherParent));
    ASSERT_TRUE(wtest::makeDir(node_ / "FIDO"));
    ASSERT_TRUE(SetCurrentDirectoryA(callerDir().c_str()));
  }
  // Runs before the fixture's members are destroyed, so the process has left the scratch
  // directories by then. Windows does not remove a directory that is some process's current one.
  void TearDown() override { SetCurrentDirectoryA(original_.c_str()); }

  std::string callerDir() const { return caller_ ? caller_->path() : node_.path(); }
  std::string fido() const { return node_ / "FIDO"; }

  ScratchDir node_;
  std::unique_ptr<ScratchDir> caller_;
  std::string original_;
};

TEST_F(Win32CDir, GuardEntersTheDirectoryAndRestoresTheCallersDriveAndDirectory) {
  const std::string drive = fido().substr(0, 2);
  // Four spellings of one directory: plain, with a trailing backslash, in lower case and with dot
  // parts.
  for (std::string dir : {fido(), fido() + "\\", lower(fido()), node_.path() + "\\.\\FIDO\\..\\FIDO\\"}) {
    {
      cDir guard(dir.c_str());
      EXPECT_EQ(guard.valid(), 1) << dir;
      EXPECT_EQ(lower(wtest::currentDir()), lower(fido())) << dir;
    }
    // The inner block has ended the guard, so this sees what its destructor restored.
    EXPECT_EQ(wtest::currentDir(), callerDir()) << dir;
  }
}

TEST_F(Win32CDir, DriveRootKeepsItsBackslash) {
  // Three characters such as "C:\"; without the backslash the name would mean the drive's current
  // directory instead.
  const std::string root = fido().substr(0, 3);
  {
    cDir guard(root.c_str());
    EXPECT_EQ(guard.valid(), 1);
    EXPECT_EQ(wtest::currentDir(), root);
  }
  EXPECT_EQ(wtest::currentDir(), callerDir());
}

TEST_F(Win32CDir, BareDriveEntersThatDrivesCurrentDirectory) {
  if (!caller_) GTEST_SKIP() << "no second drive";
  {
    // Entering and leaving FIDO makes it the directory remembered for its drive, while the caller
    // is back on the other one. The bare drive below has to resolve to it.
    cDir first(fido().c_str());
    ASSERT_EQ(first.valid(), 1);
  }
  ASSERT_EQ(wtest::currentDir(), callerDir());
  {
    cDir guard(fido().substr(0, 2).c_str());
    EXPECT_EQ(guard.valid(), 1);
    EXPECT_EQ(wtest::currentDir(), fido());
  }
  EXPECT_EQ(wtest::currentDir(), callerDir());
}

TEST_F(Win32CDir, MissingDirectoryLeavesDriveAndDirectoryAlone) {
  // The empty name counts as a directory that cannot be entered, like the missing ones.
  for (std::string dir : {node_ / "missing", node_ / "missing\\", std::string("")}) {
    {
      cDir guard(dir.c_str());
      EXPECT_EQ(guard.valid(), 0) << dir;
      EXPECT_EQ(wtest::currentDir(), callerDir()) << dir;
    }
    // A guard that entered nothing must not move anything when it ends either.
    EXPECT_EQ(wtest::currentDir(), callerDir()) << dir;
  }
}

// A recorded directory with a lower-case drive letter is restored on the
// same drive.
TEST_F(Win32CDir, LowerCaseRecordedDriveIsRestored) {
  // Makes the lower-case spelling the directory the guard finds on entry.
  ASSERT_TRUE(SetCurrentDirectoryA(lower(callerDir()).c_str()));
  {
    cDir guard(fido().c_str());
    ASSERT_EQ(guard.valid(), 1);
    ASSERT_EQ(lower(wtest::currentDir()), lower(fido()));
  }
  EXPECT_EQ(lower(wtest::currentDir()), lower(callerDir()));
}

TEST_F(Win32CDir, NestedGuardsAcrossDrivesRestoreInOrder) {
  if (!caller_) GTEST_SKIP() << "no second drive";
  // Declared before the guards, so it outlives them and is no longer the current directory when it
  // is destroyed.
  ScratchDir otherNode(wtest::otherDriveDir());
  {
    cDir outer(fido().c_str());
    ASSERT_EQ(outer.valid(), 1);
    {
      cDir inner(otherNode.path().c_str());
      ASSERT_EQ(inner.valid(), 1);
      EXPECT_EQ(wtest::currentDir(), otherNode.path());
    }
    // The inner guard goes back to where it started, which is the outer guard's directory and not
    // the first caller's.
    EXPECT_EQ(wtest::currentDir(), fido());
  }
  EXPECT_EQ(wtest::currentDir(), callerDir());
}

}  // namespace
