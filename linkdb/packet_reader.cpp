#include "linkdb/packet_reader.h"

#include <cstring>

PacketReader::PacketReader(std::FILE *file, unsigned char *block, std::size_t blockSize)
    : file_(file), block_(block), blockSize_(blockSize) {}

bool PacketReader::refill() {
  at_ = 0;
  end_ = std::fread(block_, 1, blockSize_, file_);
  return end_ > 0;
}

bool PacketReader::read(unsigned char *out, std::size_t n) {
  while (n > 0) {
    if (at_ == end_ && !refill()) return false;
    std::size_t chunk = end_ - at_ < n ? end_ - at_ : n;
    std::memcpy(out, block_ + at_, chunk);
    at_ += chunk;
    out += chunk;
    n -= chunk;
  }
  return true;
}

bool PacketReader::topUp() {
  if (at_ > 0) {
    std::memmove(block_, block_ + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  if (end_ == blockSize_) return false;
  std::size_t added = std::fread(block_ + end_, 1, blockSize_ - end_, file_);
  end_ += added;
  return added > 0;
}

char *PacketReader::string(char *spill, std::size_t capacity, std::size_t &length) {
  std::size_t searched = 0;  // unread bytes known to hold no NUL
  do {
    unsigned char *start = block_ + at_;
    if (void *nul = std::memchr(start + searched, '\0', end_ - at_ - searched)) {
      length = static_cast<std::size_t>(static_cast<unsigned char *>(nul) - start);
      at_ += length + 1;
      if (length > capacity - 1) {
        length = capacity - 1;
        start[length] = '\0';
      }
      return reinterpret_cast<char *>(start);
    }
    searched = end_ - at_;
  } while (topUp());
  return spillString(spill, capacity, length);
}

char *PacketReader::spillString(char *spill, std::size_t capacity, std::size_t &length) {
  length = 0;
  for (;;) {
    if (at_ == end_ && !refill()) return nullptr;
    const unsigned char *start = block_ + at_;
    std::size_t available = end_ - at_;
    const void *nul = std::memchr(start, '\0', available);
    std::size_t chunk = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - start) : available;
    std::size_t room = capacity - 1 - length;
    std::size_t kept = chunk < room ? chunk : room;
    std::memcpy(spill + length, start, kept);
    length += kept;
    if (nul) {
      at_ += chunk + 1;
      spill[length] = '\0';
      return spill;
    }
    at_ = end_;
  }
}
