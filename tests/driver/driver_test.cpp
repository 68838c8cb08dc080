// The entry run inside the test program: its own path is this test
// binary, so its configuration is the binary's name with extension CFG.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/filename.h"
#include "platform/platform.h"
#include "tests/support/run_settings.h"
#include "tests/support/test_support.h"

namespace {

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    etest::resetRunSettings();
    self = platform::ownPath(nullptr);
    dosStr cfg(self.c_str());
    cfg.forceExt("CFG");
    configName = static_cast<const char *>(cfg);
    std::filesystem::remove(configName);
  }
  void TearDown() override {
    std::filesystem::remove(configName);
    etest::resetRunSettings();
  }

  // Runs the entry from a foreign directory; checks that it is current
  // again afterwards and returns the status.
  int runFromElsewhere(std::string *out, std::string *err, std::vector<std::string> args = {}) {
    etest::TempDir elsewhere;
    cDir guard(elsewhere.path().c_str());
    std::string before = etest::currentDirectory();
    std::vector<char *> argv{const_cast<char *>(self.c_str())};
    for (std::string &a : args) argv.push_back(&a[0]);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = runEtrail(static_cast<int>(argv.size()), argv.data());
    *out = ::testing::internal::GetCapturedStdout();
    *err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(etest::currentDirectory(), before);
    return status;
  }

  std::string self, configName;
};

TEST_F(EntryTest, MissingConfigurationRestoresTheDirectory) {
  std::string out, err;
  EXPECT_EQ(runFromElsewhere(&out, &err), 1);
  dosStr file(self.c_str());
  file.justFile();
  EXPECT_EQ(out, std::string(file) + " - Echotrail v1.06\n");
  EXPECT_EQ(err, "Can not open file " + configName + "\n");
}

TEST_F(EntryTest, SwitchesAreReadBeforeTheConfiguration) {
  const struct {
    std::vector<std::string> args;
    int debug, draw, scan;
  } cases[] = {
      {{}, 0, 1, 1},
      {{"/d3"}, 3, 1, 1},
      {{"-D3"}, 3, 1, 1},
      {{"/D"}, 0, 1, 1},
      {{"/Dx"}, 0, 1, 1},
      {{"/D-2"}, 0, 1, 1},
      {{"/D 4"}, 4, 1, 1},
      {{"/D2", "/D7"}, 7, 1, 1},
      {{"/nodraw", "-s"}, 0, 0, 0},
      {{"N", "", "/x", "-"}, 0, 1, 1},
  };
  for (const auto &c : cases) {
    etest::resetRunSettings();
    std::string out, err;
    EXPECT_EQ(runFromElsewhere(&out, &err, c.args), 1);
    EXPECT_EQ(debugLevel, c.debug);
    EXPECT_EQ(drawTrees, c.draw);
    EXPECT_EQ(scanPackets, c.scan);
  }
}

TEST_F(EntryTest, NoAreasAndDuplicatesRestoreTheDirectory) {
  etest::writeFile(configName, "; nothing\n");
  std::string out, err;
  EXPECT_EQ(runFromElsewhere(&out, &err), 2);
  EXPECT_EQ(err, "No areas defined\n");
  etest::resetRunSettings();
  etest::writeFile(configName, "Area 9 A 1\nArea 9 B 1\n");
  EXPECT_EQ(runFromElsewhere(&out, &err), 3);
  EXPECT_EQ(err, "Duplicate 9 area\n");
}

}  // namespace
