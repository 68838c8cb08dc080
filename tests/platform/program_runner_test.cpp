// The system's program runner on ordinary POSIX programs.
#include "platform/program_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Ending = platform::ProgramRunner::Ending;

// Needs cat, echo, head, sh, sleep and yes on the system that runs it.
TEST(ProgramRunner, EachEnding) {
  // More than a pipe holds both ways: the runner writes and reads at once.
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 61) big[i] = '\n';
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    // The most output the runner may take. The first case allows exactly big.size(), so output
    // that just fills the limit must still end as kDone; yes never stops and must go past its
    // 65536.
    std::size_t limit;
    double seconds;
    Ending ending;
    std::string output;
  } cases[] = {
      {"input comes back", {"cat"}, big, big.size(), 30, Ending::kDone, big},
      {"no input", {"echo", "hello"}, "", 100, 30, Ending::kDone, "hello\n"},
      {"a program that stops reading is no crash", {"head", "-c", "3"}, big, 100, 30, Ending::kDone, big.substr(0, 3)},
      {"an exit status", {"sh", "-c", "exit 3"}, "", 100, 30, Ending::kFailed, ""},
      {"not installed", {"no-such-program-of-etrail"}, "", 100, 30, Ending::kNotFound, ""},
      {"too slow", {"sleep", "20"}, "", 100, 0.3, Ending::kTimedOut, ""},
      {"too much", {"yes"}, "", 1 << 16, 30, Ending::kTooMuch, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    platform::ProgramRunner::Result r = platform::systemProgramRunner().run(c.args, c.input, c.limit, c.seconds);
    EXPECT_EQ(static_cast<int>(r.ending), static_cast<int>(c.ending)) << r.why;
    EXPECT_EQ(r.output.size(), c.output.size());
    // Compared as a bool, so that a mismatch does not print two texts of 3 MiB.
    EXPECT_TRUE(r.output == c.output);
    // Ten seconds lie below both the 20 of sleep and the 30 allowed to yes: the runner must return
    // at its time or output limit, not wait for the program's own end.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  }
  platform::ProgramRunner::Result failed = platform::systemProgramRunner().run({"sh", "-c", "exit 3"}, "", 10, 30);
  EXPECT_EQ(failed.why, "exit status 3");
}

}  // namespace
