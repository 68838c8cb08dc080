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

  // Reads a NUL-terminated string into out, which has room for capacity
  // bytes (at least 1) with the NUL: a longer string is cut to
  // capacity - 1 characters and the rest of it skipped. out always ends
  // with a NUL. False when the file ends before the string's NUL.
  bool readString(char *out, std::size_t capacity);

 private:
  // Loads the next block; false at the end of the file.
  bool refill();

  std::FILE *file_;
  unsigned char *block_;
  std::size_t blockSize_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

#endif
