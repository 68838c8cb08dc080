// MemoryBlock: bytes already in memory, handed to a PacketReader as one
// block.
#ifndef ETRAIL_LINKDB_MEMORY_BLOCK_H
#define ETRAIL_LINKDB_MEMORY_BLOCK_H

#include <cstddef>

#include "linkdb/packet_reader.h"

class MemoryBlock : public BlockSource {
 public:
  // size bytes at data, with headroom writable bytes before them; none
  // is copied, and all must outlive the block.
  MemoryBlock(unsigned char *data, std::size_t size, std::size_t headroom)
      : data_(data), size_(size), headroom_(headroom) {}

  bool next(unsigned char *&data, std::size_t &size, std::size_t) override {
    if (taken_ || size_ == 0) return false;
    taken_ = true;
    data = data_;
    size = size_;
    return true;
  }
  std::size_t headroom() const override { return headroom_; }

 private:
  unsigned char *data_;
  std::size_t size_;
  std::size_t headroom_;
  bool taken_ = false;
};

#endif
