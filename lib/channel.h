// Channel: hands items from one thread to another in order.
#ifndef ETRAIL_LIB_CHANNEL_H
#define ETRAIL_LIB_CHANNEL_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

// Any number of threads may push and pop; pop waits until there is an
// item. Items come out in the order they went in. Callers bound the
// traffic themselves, typically by passing a fixed set of buffers back
// and forth through two channels.
template <class T>
class Channel {
 public:
  void push(T item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  // Takes the first item into item without waiting; false when there is
  // none.
  bool tryPop(T &item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    return true;
  }

  // Once the channel is closed and empty, gives T() without waiting.
  T pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty() || closed_; });
    if (items_.empty()) return T();
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Waits for the next item and takes it into item; false, without
  // waiting, once the channel is closed and empty.
  bool next(T &item) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    return true;
  }

  // Ends the waits of pop once the items pushed are taken: a stop signal
  // that, unlike a push, needs no memory.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  bool closed_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
};

#endif
