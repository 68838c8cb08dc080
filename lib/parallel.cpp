#include "lib/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "lib/stage.h"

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
  std::size_t helpers = threads > 1 && count > 1 ? std::min<std::size_t>(threads - 1, count - 1) : 0;
  std::unique_ptr<StageThread[]> stages(new StageThread[helpers]);
  for (std::size_t t = 0; t < helpers; t++)
    if (!stages[t].start(worker)) break;
  worker();
  for (std::size_t t = 0; t < helpers; t++) stages[t].join();
  if (first) std::rethrow_exception(first);
}
