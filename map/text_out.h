// TextOut: a file's text handed on in blocks as it is made, so that a
// large page is never held whole.
#ifndef ETRAIL_MAP_TEXT_OUT_H
#define ETRAIL_MAP_TEXT_OUT_H

#include <cstddef>
#include <functional>
#include <string>

class TextOut {
 public:
  // write takes each block in order; false when it could not be written.
  explicit TextOut(std::function<bool(const std::string &)> write) : write_(std::move(write)) {}

  // Appends text; hands the block on once it holds kBlockBytes.
  TextOut &operator<<(const std::string &text) {
    block_ += text;
    if (block_.size() >= kBlockBytes) handOn();
    return *this;
  }
  // Hands on the rest; false when any block could not be written.
  bool finish() {
    handOn();
    return ok_;
  }

  static constexpr std::size_t kBlockBytes = 64 * 1024;

 private:
  void handOn() {
    if (!block_.empty()) ok_ = ok_ && write_(block_);
    block_.clear();
  }

  std::function<bool(const std::string &)> write_;
  std::string block_;
  bool ok_ = true;
};

#endif
