// InScratchDir: a test fixture whose scratch directory is the working
// directory for the test's duration.
#ifndef ETRAIL_TESTS_SUPPORT_SCRATCH_DIR_H
#define ETRAIL_TESTS_SUPPORT_SCRATCH_DIR_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace etest {

class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = std::filesystem::current_path();
    root_ = std::filesystem::canonical(scratch_.path()).string();
    std::filesystem::current_path(root_);
  }
  void TearDown() override { std::filesystem::current_path(original_); }

  // The scratch directory's absolute path, and a name in it.
  const std::string &root() const { return root_; }
  std::string at(const std::string &name) const { return (std::filesystem::path(root_) / name).string(); }

 private:
  TempDir scratch_;
  std::filesystem::path original_;
  std::string root_;
};

}  // namespace etest

#endif
