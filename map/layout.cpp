/*
 * Runs dot as a child process and waits for it about kLayoutSeconds at most. The child is started
 * without a shell, so paths need no quoting, and is then polled until it ends or is killed. The
 * result is true only for exit status 0; otherwise why holds the reason.
 */
#include "map/layout.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char **environ;

bool layOut(const std::string &dotPath, const std::string &svgPath, bool quick, std::string &why, bool &missing) {
  missing = false;
  std::vector<std::string> args{"dot", "-Tsvg", "-o", svgPath, dotPath};
  if (quick) args.insert(args.begin() + 1, {"-Gnslimit=2", "-Gnslimit1=2", "-Gmclimit=0.2"});
  std::vector<char *> argv;
  // argv points into the strings of args, so args must not change from here on.
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dot gets an empty standard input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int error = posix_spawnp(&pid, "dot", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error) {
    missing = error == ENOENT;
    why = missing ? "Graphviz's dot program was not found" : std::string("dot could not be started: ") + std::strerror(error);
    return false;
  }
  int status = 0;
  for (int waited = 0;; waited++) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      why = "dot could not be waited for";
      return false;
    }
    // The sleep below is 10 ms, so 6000 rounds make the 60 seconds. The killed child is still
    // waited for, or it would stay a zombie.
    if (waited >= kLayoutSeconds * 100) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      why = "dot took longer than " + std::to_string(kLayoutSeconds) + " seconds";
      return false;
    }
    struct timespec tick = {0, 10000000};
    ::nanosleep(&tick, nullptr);
  }
  // A shell's 127: the program is not there (posix_spawnp may report it so).
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    missing = true;
    why = "Graphviz's dot program was not found";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "dot failed on the area's DOT file";
    return false;
  }
  return true;
}
