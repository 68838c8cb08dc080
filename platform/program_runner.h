// ProgramRunner: the seam through which another program is run, its input
// handed over and its output taken through pipes, so that no file name is
// handed to it. POSIX only: etrail-map runs Graphviz's dot through it;
// tests put a fake in its place.
#ifndef ETRAIL_PLATFORM_PROGRAM_RUNNER_H
#define ETRAIL_PLATFORM_PROGRAM_RUNNER_H

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class ProgramRunner {
 public:
  enum class Ending {
    kDone,        // exited with status 0; output holds its standard output
    kFailed,      // exited otherwise or was killed by a signal
    kNotFound,    // the program is not installed (not on PATH)
    kNotStarted,  // it could not be started for another reason (why says)
    kTimedOut,    // still running after the seconds given: killed
    kTooMuch      // wrote more than the output limit: killed
  };
  struct Result {
    Ending ending = Ending::kNotStarted;
    std::string output;
    std::string why;  // for kNotStarted and kFailed: the reason, as a message may quote it
  };

  virtual ~ProgramRunner() = default;
  // Runs args[0], looked up on PATH, with args; input is its standard
  // input, its standard output is taken up to outputLimit bytes, its
  // standard error goes nowhere. Waits at most seconds. May be called from
  // several threads at once.
  virtual Result run(const std::vector<std::string> &args, const std::string &input, std::size_t outputLimit,
                     double seconds) = 0;

  ProgramRunner() = default;
  ProgramRunner(const ProgramRunner &) = delete;
  ProgramRunner &operator=(const ProgramRunner &) = delete;
};

// The system's: posix_spawnp with pipes.
ProgramRunner &systemProgramRunner();

}  // namespace platform

#endif
