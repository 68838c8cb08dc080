// A whole run in-process, as a program started by the name program with
// the arguments args would make it, its console text captured.
#ifndef ETRAIL_TESTS_DRIVER_CAPTURED_RUN_H
#define ETRAIL_TESTS_DRIVER_CAPTURED_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/file_system.h"

namespace etest {

struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome capturedRun(std::string program, std::vector<std::string> args, platform::FileSystem &files,
                           const Methods &methods = productMethods()) {
  std::vector<char *> argv{&program[0]};
  for (std::string &a : args) argv.push_back(&a[0]);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome result;
  result.status = runEtrail(static_cast<int>(argv.size()), argv.data(), files, program, methods);
  result.out = ::testing::internal::GetCapturedStdout();
  result.err = ::testing::internal::GetCapturedStderr();
  return result;
}

}  // namespace etest

#endif
