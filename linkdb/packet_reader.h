// PacketReader: reads the bytes and strings of a packet from the blocks
// that a BlockSource hands it, for the packet scanner.
#ifndef ETRAIL_LINKDB_PACKET_READER_H
#define ETRAIL_LINKDB_PACKET_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Where a packet's bytes come from: one block after another.
class BlockSource {
 public:
  virtual ~BlockSource() = default;

  // The next block: size bytes, at least 1, at data, and just before them
  // the last kept bytes before the end of the block before (kept at most
  // headroom(); they may reach into what that block was given before it). They
  // may be changed, and so may the headroom() bytes before data; they stay
  // valid until the next call, and nothing of the block before does but
  // what was kept. False at the end of the bytes.
  virtual bool next(unsigned char *&data, std::size_t &size, std::size_t kept) = 0;

  // Writable bytes before each block's data.
  virtual std::size_t headroom() const = 0;
};

// Takes, piece by piece and in order, the characters of a string too long
// to be handed over in one piece.
class StringSink {
 public:
  virtual ~StringSink() = default;
  // A string begins.
  virtual void start() = 0;
  // Its next n characters (at least 1), valid only during the call.
  virtual void take(const char *piece, std::size_t n) = 0;
};

// Reads the source's bytes in order. Never reads or writes outside the
// blocks, their headroom or the caller's buffers.
class PacketReader {
 public:
  // source must outlive the reader.
  explicit PacketReader(BlockSource &source);
  PacketReader(const PacketReader &) = delete;
  PacketReader &operator=(const PacketReader &) = delete;

  // Copies the next n bytes to out. False when the bytes end first; those
  // before the end have then been consumed.
  bool read(unsigned char *out, std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) return readAcross(out, n);
    std::memcpy(out, at_, n);
    at_ += n;
    return true;
  }

  // Reads a NUL-terminated string and returns its first character: length
  // characters with a NUL behind them, which the caller may change until
  // the next read. A string is returned where it lies in a block, whole,
  // so that message texts are not copied; one that straddles blocks is
  // joined in the next block's headroom. One that does not fit there is
  // copied to spill, which has room for capacity bytes (at least 1), cut
  // to capacity - 1 characters (the rest skipped): the result is spill
  // exactly then, and then every character of the string, the cut ones
  // too, has been handed to sink, when one is given, after a start. Null
  // when the bytes end before the string's NUL; those before the end have
  // then been consumed.
  char *string(char *spill, std::size_t capacity, std::size_t &length, StringSink *sink = nullptr);

  // Passes over a NUL-terminated string; false when the bytes end first.
  // The strings passed over are short (a message's date, names and
  // subject), so the block is looked at eight bytes at a time before a
  // search is called.
  bool skipString() {
    for (unsigned char *p = at_; end_ - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (!((word - 0x0101010101010101u) & ~word & 0x8080808080808080u)) continue;
      while (*p) p++;
      at_ = p + 1;
      return true;
    }
    void *nul = at_ < end_ ? std::memchr(at_, '\0', static_cast<std::size_t>(end_ - at_)) : nullptr;
    if (!nul) return skipAcross();
    at_ = static_cast<unsigned char *>(nul) + 1;
    return true;
  }

  // Consumes every byte left; true when each of them is 0 (or none is left).
  bool onlyZerosLeft();

 private:
  // Moves to the next block, the last kept bytes of this one before it;
  // false at the end of the bytes.
  bool advance(std::size_t kept = 0);
  // read and skipString where the block ends first.
  bool readAcross(unsigned char *out, std::size_t n);
  bool skipAcross();
  // Copies the rest of a string from the block's unread bytes on to spill.
  char *spillString(char *spill, std::size_t capacity, std::size_t &length, StringSink *sink);

  BlockSource &source_;
  unsigned char *at_ = nullptr;
  unsigned char *end_ = nullptr;
};

#endif
