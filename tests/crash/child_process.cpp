/*
 * Forks a child that sets up its directory, streams, descriptors and limits before exec, and turns
 * its end into one int. A setup step that fails ends the child with 126 and a failed exec with
 * 127, so callers see both as ordinary exit statuses.
 */
#include "tests/crash/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace etest {

namespace {

void redirect(const std::string &file, int fd, int flags) {
  int opened = open(file.empty() ? "/dev/null" : file.c_str(), flags, 0644);
  if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
  // When fd was closed beforehand, open may return fd itself; closing it then would undo the
  // redirection.
  if (opened != fd) close(opened);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeProgram(const ChildOptions &options, char *const *argv) {
  // Comes first, so relative output and program paths resolve against workDir.
  if (chdir(options.workDir.c_str()) != 0) _exit(126);
  redirect("", 0, O_RDONLY);
  redirect(options.outFile, 1, O_WRONLY | O_CREAT | O_TRUNC);
  redirect(options.errFile, 2, O_WRONLY | O_CREAT | O_TRUNC);
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  long highest = now.rlim_cur == RLIM_INFINITY || now.rlim_cur > 65536 ? 65536 : static_cast<long>(now.rlim_cur);
  // Must precede the lowering below: highest comes from the inherited limit, so 1024 closes 3 to
  // 1023, while a lowered limit would leave higher descriptors open.
  for (long fd = 3; fd < highest; fd++) close(static_cast<int>(fd));
  if (options.openFileLimit >= 0) {
    rlimit lowered{static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(126);
  }
  if (options.memoryLimit >= 0) {
    rlimit lowered{static_cast<rlim_t>(options.memoryLimit), static_cast<rlim_t>(options.memoryLimit)};
    if (setrlimit(RLIMIT_AS, &lowered) != 0) _exit(126);
  }
  execv(options.program.c_str(), argv);
  _exit(127);
}

}  // namespace

pid_t startChild(const ChildOptions &options) {
  std::vector<std::string> words{options.program};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  // The pointers lead into words, which must not change or go away before the fork.
  for (std::string &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) becomeProgram(options, argv.data());
  return pid;
}

int waitChild(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  // Exit status 3 gives 3; death by SIGKILL gives -9.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

// The file names are fixed, so runs that overlap need different scratch directories. A relative
// scratchDir would mean workDir to the child but the caller's directory here.
ChildResult runChild(ChildOptions options, const std::string &scratchDir) {
  options.outFile = scratchDir + "/.child-out";
  options.errFile = scratchDir + "/.child-err";
  int status = waitChild(startChild(options));
  // A child that failed in chdir has created neither file.
  ChildResult result{status, fileExists(options.outFile) ? readFile(options.outFile) : "",
                     fileExists(options.errFile) ? readFile(options.errFile) : ""};
  std::remove(options.outFile.c_str());
  std::remove(options.errFile.c_str());
  return result;
}

}  // namespace etest
