#include "lib/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One loop being run: its items are taken in turn by whichever thread is
// free, and the first failure stops the taking.
struct Loop {
  Loop(std::size_t items, const std::function<void(std::size_t)> &body) : count(items), work(body) {}
  const std::size_t count;
  const std::function<void(std::size_t)> &work;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex firstLock;
  std::exception_ptr first;

  void takeItems() {
    for (std::size_t i; !failed.load() && (i = next++) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(firstLock);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  }
};

// Threads started once for the whole run and kept waiting between loops,
// so that a run of many small loops does not pay for a thread per loop
// and item. One loop at a time: a loop begun while another runs (from an
// item, or from another thread) starts threads of its own.
class Pool {
 public:
  // Runs the loop on the caller and on up to helpers threads of the pool;
  // false, with nothing run, when the pool is taken by another loop.
  bool run(Loop &loop, std::size_t helpers) {
    std::unique_lock<std::mutex> taken(taken_, std::try_to_lock);
    if (!taken.owns_lock()) return false;
    grow(helpers);
    {
      std::lock_guard<std::mutex> hold(state_);
      loop_ = &loop;
      seats_ = std::min(helpers, threads_.size());
    }
    wake_.notify_all();
    loop.takeItems();
    // No item is left to take: a thread that has not yet sat down is not
    // waited for, only those still at an item.
    std::unique_lock<std::mutex> hold(state_);
    seats_ = 0;
    left_.wait(hold, [this] { return seated_ == 0; });
    loop_ = nullptr;
    return true;
  }

  // Joined when the program ends normally, from a thread of its own and
  // with no loop running; otherwise (an exit from inside an item) the
  // threads are left to the process's end.
  bool mayJoin() {
    std::unique_lock<std::mutex> taken(taken_, std::try_to_lock);
    if (!taken.owns_lock()) return false;
    for (const std::thread &thread : threads_)
      if (thread.get_id() == std::this_thread::get_id()) return false;
    return true;
  }

  void join() {
    {
      std::lock_guard<std::mutex> hold(state_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_) thread.join();
  }

 private:
  // A thread that cannot be started is no failure: the loop runs on
  // those there are, the caller's at least.
  void grow(std::size_t helpers) {
    try {
      threads_.reserve(helpers);
      while (threads_.size() < helpers) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error &) {
      // No thread to be had.
    } catch (const std::bad_alloc &) {
      // No memory for a thread's state.
    }
  }

  void serve() {
    std::unique_lock<std::mutex> hold(state_);
    for (;;) {
      wake_.wait(hold, [this] { return ending_ || seats_ > 0; });
      if (ending_) return;
      seats_--;
      seated_++;
      Loop &loop = *loop_;
      hold.unlock();
      loop.takeItems();
      hold.lock();
      if (--seated_ == 0) left_.notify_one();
    }
  }

  std::mutex taken_;  // held by the loop being run
  std::mutex state_;
  std::condition_variable wake_, left_;
  std::vector<std::thread> threads_;
  Loop *loop_ = nullptr;
  std::size_t seats_ = 0;   // threads the loop may still take
  std::size_t seated_ = 0;  // threads at the loop's items
  bool ending_ = false;
};

// Made at the first loop on threads; never destroyed where joining could
// wait forever.
struct PoolOwner {
  Pool *pool = new Pool;
  ~PoolOwner() {
    if (!pool->mayJoin()) return;
    pool->join();
    delete pool;
  }
};

// The way before the pool, for a loop begun while the pool is taken.
void runOnThreadsOfItsOwn(Loop &loop, std::size_t helpers) {
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t t = 0; t < helpers; t++) started.emplace_back([&loop] { loop.takeItems(); });
  } catch (const std::system_error &) {
    // No thread to be had: those started and the caller's run the items.
  } catch (const std::bad_alloc &) {
    // No memory for a thread's state: no thread either.
  }
  loop.takeItems();
  for (std::thread &thread : started) thread.join();
}

}  // namespace

void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work) {
  Loop loop(count, work);
  std::size_t helpers = threads > 1 && count > 1 ? std::min<std::size_t>(threads - 1, count - 1) : 0;
  if (helpers == 0) {
    loop.takeItems();
  } else {
    static PoolOwner owner;
    if (!owner.pool->run(loop, helpers)) runOnThreadsOfItsOwn(loop, helpers);
  }
  if (loop.first) std::rethrow_exception(loop.first);
}
