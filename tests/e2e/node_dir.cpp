#include "tests/e2e/node_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace etest {

NodeDir::NodeDir() {
  fs::copy_file(ETRAIL_BINARY, dir_ / "etrail");
  fs::permissions(dir_ / "etrail", fs::perms::owner_all);
}

RunResult NodeDir::run(const std::string &args) const {
  std::string out = caller_ / ".out", err = caller_ / ".err";
  std::string command = "cd '" + caller_.path() + "' && '" + (dir_ / "etrail") + "' " + args + " >'" + out + "' 2>'" +
                        err + "' </dev/null";
  int raw = std::system(command.c_str());
  RunResult result{readFile(out), readFile(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  fs::remove(out);
  fs::remove(err);
  EXPECT_TRUE(fs::is_empty(caller_.path())) << "the run wrote into the caller's directory";
  return result;
}

unsigned todayDayNumber() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Days from 1970-01-01 of a civil date (proleptic Gregorian).
  int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = static_cast<long>(era) * 146097 + doe - 719468;
  // 1970-01-01 is Julian Day 2440588.
  return static_cast<unsigned>(days + 2440587);
}

std::string maskLogDates(const std::string &log) {
  std::string out = log;
  for (std::size_t at = out.find("\xFE "); at != std::string::npos; at = out.find("\xFE ", at + 1))
    if (at + 2 + 19 <= out.size()) out.replace(at + 2, 19, "<date>");
  return out;
}

}  // namespace etest
