// PacketFile: one packet file of the scan, checked for the marks of a
// type-2 packet, its bytes after the header handed over as blocks.
#ifndef ETRAIL_LINKDB_PACKET_FILE_H
#define ETRAIL_LINKDB_PACKET_FILE_H

#include <cstddef>
#include <memory>
#include <string>

#include "linkdb/packet_reader.h"
#include "platform/file_system.h"

// Reads one file at a time, in blocks of kBlockSize bytes with kHeadroom
// bytes before each, all into one buffer made at the first read and kept
// for the files after it: what a block keeps of the one before is moved
// into the headroom before the next is read. A block stays in the
// processor's cache from the system's copy to the parse. Used by one
// thread at a time.
class PacketFile : public BlockSource {
 public:
  enum class Packet {
    kUnopened,   // the file could not be opened
    kIncorrect,  // not a type-2 packet
    kSound,      // its messages follow as blocks
  };
  // How the file of a sound packet ended: read without an error and
  // unchanged while it was open, cut short by a read error, or changed
  // (written to, truncated, replaced) while it was read.
  enum class Ending { kIntact, kReadError, kChanged };

  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kHeadroom = 16 * 1024;

  explicit PacketFile(platform::FileSystem &files) : files_(files) {}
  PacketFile(const PacketFile &) = delete;
  PacketFile &operator=(const PacketFile &) = delete;

  // Opens the file at path, closing the one before. For a sound packet
  // the file stays open at its first message, and next gives its bytes.
  Packet open(const std::string &path);

  // Closes the sound packet opened last, what was not read skipped, and
  // tells how it ended; identity is then the file's as it was closed.
  Ending close(platform::FileIdentity &identity);

  // The blocks of the open sound packet; false at its end.
  bool next(unsigned char *&data, std::size_t &size, std::size_t kept) override;
  std::size_t headroom() const override { return kHeadroom; }

 private:
  platform::FileSystem &files_;
  std::unique_ptr<platform::File> file_;
  bool openedKnown_ = false;               // openedIdentity_ was told
  platform::FileIdentity openedIdentity_;  // of file_ when it was opened
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t size_ = 0;  // of the block read last
};

#endif
