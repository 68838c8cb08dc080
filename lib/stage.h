// StageThread: the one way the program runs work on a thread of its own.
//
// A stage is a task that takes items from channels (lib/channel.h) and
// hands items on through others. The rules every stage follows:
//  - Stop: the owner closes the channel the task waits on; the task ends
//    once it sees the closed channel (pop gives T(), next gives false).
//  - Failure: an exception that escapes the task is kept; the task's
//    channels to the owner are then closed (by the onEnd given to start),
//    so that an owner waiting on them is let go, and join, on the owner's
//    thread, throws the exception again. Nothing is dropped unless the
//    owner is itself unwinding (the destructor joins and drops it).
//  - Threads: a stage with 0 threads, or whose thread cannot be started,
//    does the same work inline on the owner's thread; the outcome is the
//    same, and the tests run both.
#ifndef ETRAIL_LIB_STAGE_H
#define ETRAIL_LIB_STAGE_H

#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

// A stage's thread count meaning "as many as the processor's cores allow".
constexpr unsigned kThreadsAsCoresAllow = ~0u;

class StageThread {
 public:
  StageThread() = default;
  // Joins; a failure not yet handed over is dropped.
  ~StageThread() {
    if (thread_.joinable()) thread_.join();
  }
  StageThread(const StageThread &) = delete;
  StageThread &operator=(const StageThread &) = delete;

  // Runs task on a thread of its own, then onEnd there, whether the task
  // returned or threw. False, running nothing, where no thread can be
  // started: the caller then does the work inline.
  bool start(std::function<void()> task, std::function<void()> onEnd = nullptr) {
    try {
      thread_ = std::thread([this, task = std::move(task), onEnd = std::move(onEnd)] {
        try {
          task();
        } catch (...) {
          failure_ = std::current_exception();
        }
        if (onEnd) onEnd();
      });
    } catch (const std::system_error &) {
      return false;
    } catch (const std::bad_alloc &) {
      // No memory for the thread's state: no thread either.
      return false;
    }
    return true;
  }

  bool running() const { return thread_.joinable(); }

  // Waits for the task to end and throws what it threw, once.
  void join() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::exception_ptr failure_;  // written by the thread, read after join
  std::thread thread_;
};

#endif
