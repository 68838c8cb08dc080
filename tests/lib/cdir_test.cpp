#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/filename.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Each test starts and ends in its own scratch directory tree; the
// process's directory is put back whatever the guard under test does.
class CDirTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    root_ = root();
    fs::create_directories(at("a/b"));
  }

  std::string root_;
};

TEST_F(CDirTest, GuardMakesDirectoryCurrentAndRestoresIt) {
  for (std::string dir : {at("a/b"), at("a/b") + "/", std::string("a/b"), std::string("./a/../a/b/")}) {
    {
      cDir guard(dir.c_str());
      EXPECT_EQ(guard.valid(), 1) << dir;
      EXPECT_EQ(etest::currentDirectory(), at("a/b")) << dir;
    }
    EXPECT_EQ(etest::currentDirectory(), root_) << dir;
  }
}

TEST_F(CDirTest, MissingDirectoryLeavesCurrentDirectoryAlone) {
  for (const char *dir : {"missing", "a/missing/", ""}) {
    {
      cDir guard(dir);
      EXPECT_EQ(guard.valid(), 0) << dir;
      EXPECT_EQ(etest::currentDirectory(), root_) << dir;
    }
    EXPECT_EQ(etest::currentDirectory(), root_) << dir;
  }
}

TEST_F(CDirTest, FileIsNotADirectory) {
  etest::writeFile(at("a/file"), "x");
  cDir guard(at("a/file").c_str());
  EXPECT_EQ(guard.valid(), 0);
  EXPECT_EQ(etest::currentDirectory(), root_);
}

TEST_F(CDirTest, FailedChangeStillRestoresRecordedDirectory) {
  {
    cDir guard("missing");
    ASSERT_EQ(guard.valid(), 0);
    fs::current_path(at("a"));
  }
  EXPECT_EQ(etest::currentDirectory(), root_);
}

TEST_F(CDirTest, NullDirectoryOnlyRestores) {
  {
    cDir guard(nullptr);
    EXPECT_EQ(guard.valid(), 0);
    EXPECT_EQ(etest::currentDirectory(), root_);
    fs::current_path(at("a/b"));
  }
  EXPECT_EQ(etest::currentDirectory(), root_);
}

TEST_F(CDirTest, NestedGuardsRestoreInOrder) {
  {
    cDir outer("a");
    ASSERT_EQ(outer.valid(), 1);
    {
      cDir inner("b");
      ASSERT_EQ(inner.valid(), 1);
      EXPECT_EQ(etest::currentDirectory(), at("a/b"));
    }
    EXPECT_EQ(etest::currentDirectory(), at("a"));
  }
  EXPECT_EQ(etest::currentDirectory(), root_);
}

TEST_F(CDirTest, RootKeepsItsSeparator) {
  {
    cDir guard("/");
    EXPECT_EQ(guard.valid(), 1);
    EXPECT_EQ(etest::currentDirectory(), "/");
  }
  EXPECT_EQ(etest::currentDirectory(), root_);
}

// A name that does not fit a path buffer must not be cut down to another,
// existing directory.
TEST_F(CDirTest, TooLongNameFailsInsteadOfEnteringItsPrefix) {
  std::string fitting = root_;
  etest::descendTo(fitting, kPathBufferSize - 1);
  fs::current_path(root_);
  {
    cDir guard(fitting.c_str());
    EXPECT_EQ(guard.valid(), 1);
    EXPECT_EQ(etest::currentDirectory(), fitting);
  }
  std::string tooLong = fitting + "/deeper";
  {
    cDir guard(tooLong.c_str());
    EXPECT_EQ(guard.valid(), 0);
    EXPECT_EQ(etest::currentDirectory(), root_);
  }
  EXPECT_EQ(etest::currentDirectory(), root_);
}

// A current directory that fills a path buffer is recorded and made
// current again; one a character deeper cannot be recorded, and the guard
// then changes nothing, since it could not go back.
TEST_F(CDirTest, CurrentDirectoryAtAndBeyondTheLimit) {
  for (std::size_t extra : {0, 1}) {
    std::string deep = at(std::to_string(extra));
    fs::create_directory(deep);
    fs::current_path(deep);
    etest::descendTo(deep, kPathBufferSize - 1 + extra);
    etest::writeFile("marker", "");
    {
      cDir guard(root_.c_str());
      EXPECT_EQ(guard.valid(), extra ? 0 : 1) << extra;
      EXPECT_EQ(etest::fileExists("marker"), extra == 1) << extra;
    }
    EXPECT_TRUE(etest::fileExists("marker")) << extra;
    fs::current_path(root_);
  }
}

}  // namespace
