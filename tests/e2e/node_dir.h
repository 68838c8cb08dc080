// A scratch node directory holding a copy of the built etrail, and runs
// of that program from a foreign working directory.
#ifndef ETRAIL_TESTS_E2E_NODE_DIR_H
#define ETRAIL_TESTS_E2E_NODE_DIR_H

#include <string>

#include "tests/support/test_support.h"

namespace etest {

struct RunResult {
  std::string out;
  std::string err;
  int status;
};

// The report of FIDO.SYSOP that the bundled example node gives, as
// README.md shows it.
std::string exampleFidoSysopReport();

class NodeDir {
 public:
  NodeDir();

  const std::string &path() const { return dir_.path(); }
  std::string operator/(const std::string &name) const { return dir_ / name; }
  void write(const std::string &name, const std::string &bytes) const { writeFile(dir_ / name, bytes); }
  std::string read(const std::string &name) const { return readFile(dir_ / name); }
  bool has(const std::string &name) const { return fileExists(dir_ / name); }

  // Writes the configuration beside the program.
  void config(const std::string &text) const { write("etrail.cfg", text); }

  // Runs the program with args (already quoted for the shell) from a
  // directory of its own, with ETRAIL_CONFIG unset unless environment
  // (NAME=VALUE words for env) sets it; fails the test if that directory
  // changes.
  RunResult run(const std::string &args = "", const std::string &environment = "") const;

 private:
  TempDir dir_;
  TempDir caller_;
};

}  // namespace etest

#endif
