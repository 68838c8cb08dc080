/*
 * Moves a window, at_ to end_, over the source's bytes, which advance refills block by block. The
 * header's inline read and skipString come here only when the block ends first. A string is handed
 * out where it lies, after joining in the headroom if it straddles blocks, or else through the
 * caller's spill buffer.
 */
#include "linkdb/packet_reader.h"

#include <cstring>

PacketReader::PacketReader(BlockSource &source) : source_(source) {}

bool PacketReader::advance(std::size_t kept) {
  unsigned char *data;
  std::size_t size;
  // At the end of the bytes the window stays as it was, so string drops its unread bytes itself.
  if (!source_.next(data, size, kept)) return false;
  at_ = data;
  end_ = data + size;
  return true;
}

bool PacketReader::readAcross(unsigned char *out, std::size_t n) {
  while (n > 0) {
    if (at_ == end_ && !advance()) return false;
    std::size_t chunk = static_cast<std::size_t>(end_ - at_) < n ? static_cast<std::size_t>(end_ - at_) : n;
    std::memcpy(out, at_, chunk);
    at_ += chunk;
    out += chunk;
    n -= chunk;
  }
  return true;
}

char *PacketReader::string(char *spill, std::size_t capacity, std::size_t &length, StringSink *sink) {
  std::size_t searched = 0;  // unread bytes known to hold no NUL
  for (;;) {
    unsigned char *start = at_;
    std::size_t unread = static_cast<std::size_t>(end_ - at_);
    void *nul = unread > searched ? std::memchr(start + searched, '\0', unread - searched) : nullptr;
    if (nul) {
      length = static_cast<std::size_t>(static_cast<unsigned char *>(nul) - start);
      at_ += length + 1;
      return reinterpret_cast<char *>(start);
    }
    if (unread > source_.headroom()) break;
    if (!advance(unread)) {
      at_ = end_;
      return nullptr;
    }
    // The kept bytes lie just before the new block: with 10 unread, at_ backs up by 10 and the
    // search resumes at offset 10, the first new byte.
    at_ -= unread;
    searched = unread;
  }
  return spillString(spill, capacity, length, sink);
}

char *PacketReader::spillString(char *spill, std::size_t capacity, std::size_t &length, StringSink *sink) {
  length = 0;
  if (sink) sink->start();
  for (;;) {
    if (at_ == end_ && !advance()) return nullptr;
    const unsigned char *start = at_;
    std::size_t available = static_cast<std::size_t>(end_ - at_);
    const void *nul = std::memchr(start, '\0', available);
    std::size_t chunk = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - start) : available;
    // One place is held back for the NUL: with capacity 5, a 7-character string leaves 4 in spill,
    // while sink gets all 7.
    std::size_t room = capacity - 1 - length;
    std::size_t kept = chunk < room ? chunk : room;
    std::memcpy(spill + length, start, kept);
    length += kept;
    // A NUL that opens a block leaves an empty piece, which sink is not to be given.
    if (sink && chunk > 0) sink->take(reinterpret_cast<const char *>(start), chunk);
    if (nul) {
      at_ += chunk + 1;
      spill[length] = '\0';
      return spill;
    }
    at_ = end_;
  }
}

bool PacketReader::skipAcross() {
  for (;;) {
    if (at_ == end_ && !advance()) return false;
    unsigned char *nul = static_cast<unsigned char *>(std::memchr(at_, '\0', static_cast<std::size_t>(end_ - at_)));
    if (nul) {
      at_ = nul + 1;
      return true;
    }
    at_ = end_;
  }
}

bool PacketReader::onlyZerosLeft() {
  bool zeros = true;
  while (at_ != end_ || advance()) {
    // After a nonzero byte the remaining blocks are still fetched, but not looked at.
    for (; zeros && at_ < end_; at_++) zeros = *at_ == 0;
    at_ = end_;
  }
  return zeros;
}
