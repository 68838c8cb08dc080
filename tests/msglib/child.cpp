/*
 * Starts the helper program MSGLIB_POSTER as a process of its own and collects its exit status,
 * through CreateProcessA on Windows and posix_spawn elsewhere. The constructor starts it,
 * running() polls and wait() blocks; once done_ is set, both answer from the stored result without
 * asking the system again. The destructor waits as well, so a test that leaves early still blocks
 * until its helper has ended.
 */
#include "tests/msglib/child.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace etest {

namespace {

#ifdef _WIN32
// The helper's path as Windows writes it, each argument quoted.
std::string commandLine(const std::vector<std::string> &args) {
  std::string program = MSGLIB_POSTER;
  for (char &c : program)
    if (c == '/') c = '\\';
  std::string line = "\"" + program + "\"";
  for (const std::string &a : args) line += " \"" + a + "\"";
  return line;
}
#endif

}  // namespace

#ifdef _WIN32

Child::Child(const std::vector<std::string> &args) {
  std::string line = commandLine(args);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // With no application name given, Windows takes the program from the first quoted part of line.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + line);
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
}

Child::~Child() {
  wait();
  CloseHandle(static_cast<HANDLE>(process_));
}

bool Child::running() { return !done_ && WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_TIMEOUT; }

int Child::wait() {
  if (done_) return status_;
  WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
  DWORD code = 0;
  status_ = GetExitCodeProcess(static_cast<HANDLE>(process_), &code) ? static_cast<int>(code) : -1;
  done_ = true;
  return status_;
}

#else

Child::Child(const std::vector<std::string> &args) {
  std::vector<std::string> all{MSGLIB_POSTER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // argv points into the strings of all, so all must stay unchanged until the spawn call returns.
  for (std::string &a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, MSGLIB_POSTER, nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " MSGLIB_POSTER);
  pid_ = pid;
}

Child::~Child() { wait(); }

namespace {
int exitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }
}  // namespace

bool Child::running() {
  if (done_) return false;
  int raw = 0;
  // With WNOHANG, waitpid gives 0 while the child runs. Once it gives the pid the child is reaped
  // and cannot be asked for again, so the status is kept here for a later wait().
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  status_ = exitStatus(raw);
  done_ = true;
  return false;
}

int Child::wait() {
  if (done_) return status_;
  int raw = 0;
  status_ = waitpid(pid_, &raw, 0) == pid_ ? exitStatus(raw) : -1;
  done_ = true;
  return status_;
}

#endif

int runChild(const std::vector<std::string> &args) { return Child(args).wait(); }

#ifdef _WIN32
// The cross build's std::this_thread::sleep_for returns at once.
void sleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }
#else
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
#endif

}  // namespace etest
