/*
 * Runs a program as a child process, feeding its standard input and collecting its standard output
 * through two pipes, with one deadline over the whole run. After the spawn the parent closes the
 * child's pipe ends, then a poll loop writes and reads side by side until the output ends, the
 * limit is passed or time runs out. A finished exchange is followed by a timed wait for the exit
 * status; other endings kill the child and reap it. Output is returned only for a run that exits
 * with status 0.
 */
#include "platform/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char **environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Setting fd to -1 makes a second call do nothing, so run can close an end that exchange may have
// closed already.
void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for pid until the deadline; true with its status when it ended.
bool waitUntil(pid_t pid, Clock::time_point deadline, int &status) {
  // The status is asked for before the clock is read, so a program that has already ended is
  // recognised even when the deadline has passed.
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    struct timespec tick = {0, 5000000};
    ::nanosleep(&tick, nullptr);
  }
}

// The pid must not have been reaped yet: until then the system can not give its number to another
// process.
void killAndReap(pid_t pid) {
  int status = 0;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// SIGPIPE of a write to a program that stopped reading, held back on this
// thread and taken away afterwards, so that the process is not ended.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalHeld() {
    // A zero timeout only collects what is pending. This has to come before the old mask returns,
    // or the pending SIGPIPE would be delivered then.
    struct timespec none = {0, 0};
    while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
};

class SystemProgramRunner : public ProgramRunner {
 public:
  Result run(const std::vector<std::string> &args, const std::string &input, std::size_t outputLimit,
             double seconds) override {
    Result result;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Without O_CLOEXEC a program spawned meanwhile by another thread would inherit these ends and
    // could hold the output open, so that its end is not seen.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      result.why = std::string("no pipe: ") + std::strerror(errno);
      closeFd(in[0]);
      closeFd(in[1]);
      return result;
    }
    // argv needs writable strings; the pointers lead into copies, which must stay unchanged until
    // the spawn is over.
    std::vector<std::string> copies(args);
    std::vector<char *> argv;
    for (std::string &a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: its own out[1] would keep the read from ever
    // reporting the end, and its own in[0] would keep EPIPE from coming.
    closeFd(in[0]);
    closeFd(out[1]);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (error) {
      closeFd(in[1]);
      closeFd(out[0]);
      result.ending = error == ENOENT ? Ending::kNotFound : Ending::kNotStarted;
      result.why = std::strerror(error);
      return result;
    }
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    Ending ending = exchange(in[1], out[0], input, outputLimit, deadline, result.output);
    // Closed before the wait, so that a program still reading its input meets the end of it
    // instead of waiting for more.
    closeFd(in[1]);
    closeFd(out[0]);
    int status = 0;
    // kDone from exchange means only that standard output was closed; the program may still run,
    // and has what is left of the same deadline to exit.
    if (ending == Ending::kDone && !waitUntil(pid, deadline, status)) ending = Ending::kTimedOut;
    if (ending != Ending::kDone) {
      killAndReap(pid);
      result.ending = ending;
      result.output.clear();
      return result;
    }
    // A shell's 127: the program is not there (posix_spawnp may report it so).
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      result.ending = Ending::kNotFound;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result.ending = Ending::kFailed;
      result.why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                     : "killed by signal " + std::to_string(WTERMSIG(status));
    } else {
      result.ending = Ending::kDone;
      return result;
    }
    result.output.clear();
    return result;
  }

 private:
  // Writes input and reads the output until the program closes its
  // standard output: kDone then, else why it was stopped.
  static Ending exchange(int &in, int out, const std::string &input, std::size_t limit, Clock::time_point deadline,
                         std::string &output) {
    // Begun after the spawn, so the child does not inherit the blocked SIGPIPE.
    PipeSignalHeld held;
    std::size_t written = 0;
    if (input.empty()) closeFd(in);
    char block[65536];
    for (;;) {
      // Both pipes are watched together, since a program blocked on a full output pipe would stop
      // reading its input. The input stands second, so that a count of 1 leaves it out once
      // closed.
      struct pollfd fds[2] = {{out, POLLIN, 0}, {in, POLLOUT, 0}};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Ending::kTimedOut;
      int ready = ::poll(fds, in >= 0 ? 2 : 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return Ending::kFailed;
      if (ready <= 0) continue;
      if (in >= 0 && fds[1].revents) {
        ssize_t n = ::write(in, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A program that stops reading (EPIPE) is judged by its output.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) closeFd(in);
      }
      if (fds[0].revents) {
        ssize_t n = ::read(out, block, sizeof block);
        if (n == 0) return Ending::kDone;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Ending::kFailed;
        if (n > 0) {
          // Output of exactly limit bytes passes: with a limit of 100 and 60 held, 40 more are
          // taken, 41 are too much.
          if (output.size() + static_cast<std::size_t>(n) > limit) return Ending::kTooMuch;
          output.append(block, static_cast<std::size_t>(n));
        }
      }
    }
  }
};

}  // namespace

ProgramRunner &systemProgramRunner() {
  static SystemProgramRunner runner;
  return runner;
}

}  // namespace platform
