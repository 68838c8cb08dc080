// PacketReader: reads a packet file forward in large blocks, for the
// packet scanner.
#ifndef ETRAIL_LINKDB_PACKET_READER_H
#define ETRAIL_LINKDB_PACKET_READER_H

#include <cstddef>
#include <cstdio>

// Reads from the file's current position through a block buffer that the
// caller owns, so that one buffer serves every packet of a scan. A read
// error counts as the end of the file. Never reads or writes outside the
// block or the caller's buffers.
class PacketReader {
 public:
  // block holds blockSize bytes, at least 1; both must outlive the reader.
  PacketReader(std::FILE *file, unsigned char *block, std::size_t blockSize);
  PacketReader(const PacketReader &) = delete;
  PacketReader &operator=(const PacketReader &) = delete;

  // Copies the next n bytes to out. False when the file ends first; the
  // bytes before the end have then been consumed.
  bool read(unsigned char *out, std::size_t n);

  // Reads a NUL-terminated string, cut to capacity - 1 characters (the
  // rest of it skipped), and returns its first character: length
  // characters with a NUL behind them, which the caller may change until
  // the next read. A string shorter than the block is returned where it
  // lies in the block, so that message texts are not copied; a longer one
  // is copied to spill, which has room for capacity bytes (at least 1).
  // Null when the file ends before the string's NUL; the bytes before the
  // end have then been consumed.
  char *string(char *spill, std::size_t capacity, std::size_t &length);

 private:
  // Loads the next block; false at the end of the file.
  bool refill();
  // Moves the unread bytes to the front of the block and fills the rest;
  // false when the block is full or the file ends.
  bool topUp();
  // Copies the rest of a string that the block cannot hold to spill.
  char *spillString(char *spill, std::size_t capacity, std::size_t &length);

  std::FILE *file_;
  unsigned char *block_;
  std::size_t blockSize_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

#endif
