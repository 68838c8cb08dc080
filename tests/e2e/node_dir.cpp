/*
 * Copies the built program into one scratch directory and starts it through the shell from a
 * second, empty one, so that a file written to the working directory shows up.
 */
#include "tests/e2e/node_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/support/cp437.h"

namespace fs = std::filesystem;

namespace etest {

std::string exampleFidoSysopReport() {
  return cp437(
      "/*{\n"
      "  Path for FIDO.SYSOP:\n"
      "└──100/1\n"
      "   ├──100/7\n"
      "   │  ├──100/12\n"
      "   │  │  └──100/7\n"
      "   │  ├──100/99\n"
      "   │  └──25/3\n"
      "   │     └──25/30\n"
      "   └──100/12\n");
}

NodeDir::NodeDir() {
  fs::copy_file(ETRAIL_BINARY, dir_ / "etrail");
  fs::permissions(dir_ / "etrail", fs::perms::owner_all);
}

RunResult NodeDir::run(const std::string &args, const std::string &environment) const {
  std::string out = caller_ / ".out", err = caller_ / ".err";
  // env carries out -u before the NAME=VALUE words, so environment can still set ETRAIL_CONFIG.
  std::string command = "cd '" + caller_.path() + "' && env -u ETRAIL_CONFIG " + environment + " '" +
                        (dir_ / "etrail") + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  int raw = std::system(command.c_str());
  RunResult result{readFile(out), readFile(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  // Both capture files lie in the caller's directory: they must be read first, then removed, or
  // the check for emptiness would fail.
  fs::remove(out);
  fs::remove(err);
  EXPECT_TRUE(fs::is_empty(caller_.path())) << "the run wrote into the caller's directory";
  return result;
}

}  // namespace etest
