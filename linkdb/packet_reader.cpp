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

bool PacketReader::readString(char *out, std::size_t capacity) {
  std::size_t length = 0;
  for (;;) {
    if (at_ == end_ && !refill()) {
      out[length] = '\0';
      return false;
    }
    const unsigned char *start = block_ + at_;
    std::size_t available = end_ - at_;
    const void *nul = std::memchr(start, '\0', available);
    std::size_t chunk = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - start) : available;
    std::size_t room = capacity - 1 - length;
    std::size_t kept = chunk < room ? chunk : room;
    std::memcpy(out + length, start, kept);
    length += kept;
    if (nul) {
      at_ += chunk + 1;
      out[length] = '\0';
      return true;
    }
    at_ = end_;
  }
}
