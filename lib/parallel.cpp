/*
 * Shares out item numbers through one atomic counter, so that faster threads take more items. The
 * caller runs the same worker loop as its helpers, then joins them and passes on the first
 * exception.
 */
#include "lib/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex firstLock;
  std::exception_ptr first;
  auto worker = [&] {
    for (std::size_t i; !failed.load() && (i = next++) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(firstLock);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  // The caller works too, so 8 threads for 3 items need 2 helpers.
  std::size_t helpers = threads > 1 && count > 1 ? std::min<std::size_t>(threads - 1, count - 1) : 0;
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t t = 0; t < helpers; t++) started.emplace_back(worker);
  } catch (const std::system_error &) {
    // No thread to be had: those started and the caller's run the items.
  } catch (const std::bad_alloc &) {
    // No memory for a thread's state: no thread either.
  }
  worker();
  // The helpers use this function's locals by reference, so they must end before it returns or
  // throws.
  for (std::thread &thread : started) thread.join();
  if (first) std::rethrow_exception(first);
}
