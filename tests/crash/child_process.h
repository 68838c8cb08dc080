// Runs the built etrail as a child process for the crash and fault tests:
// from a chosen directory, with its output in files, optionally under a
// lowered open-file limit, and with a handle to kill it mid-run.
#ifndef ETRAIL_TESTS_CRASH_CHILD_PROCESS_H
#define ETRAIL_TESTS_CRASH_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace etest {

struct ChildOptions {
  std::string program;
  std::vector<std::string> args;
  std::string workDir;      // the child's working directory
  std::string outFile;      // standard output; empty: discarded
  std::string errFile;      // standard error; empty: discarded
  long openFileLimit = -1;  // soft and hard RLIMIT_NOFILE; -1 leaves it
  long memoryLimit = -1;    // soft and hard RLIMIT_AS in bytes; -1 leaves it
};

// Starts the program with no open file but its three standard streams
// (standard input from /dev/null). Returns its process id.
pid_t startChild(const ChildOptions &options);

// Waits for the child: its exit status, or minus the signal that ended it.
int waitChild(pid_t pid);

struct ChildResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the program to its end with its output captured in scratchDir.
ChildResult runChild(ChildOptions options, const std::string &scratchDir);

}  // namespace etest

#endif
