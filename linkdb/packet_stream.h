// PacketStream: reads the packet files of a directory ahead of the scan,
// on a thread of its own.
#ifndef ETRAIL_LINKDB_PACKET_STREAM_H
#define ETRAIL_LINKDB_PACKET_STREAM_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "lib/channel.h"
#include "lib/stage.h"
#include "linkdb/packet_reader.h"
#include "platform/file_system.h"

// The files that match a pattern, in the order of a directory search,
// each checked for the marks of a type-2 packet, and the bytes of each
// sound packet after its header as blocks. A reading thread of the
// stream's own, from construction to destruction, walks the files and
// keeps a few blocks ahead of the caller, so that copying the files from
// the page cache overlaps with the scan; without one (asked for, or where
// none can be started) each block is read when it is asked for. Blocks
// are blockSize bytes with headroom bytes before each; the caller holds
// at most two, so memory stays fixed.
class PacketStream : public BlockSource {
 public:
  enum class Packet {
    kUnopened,   // the file could not be opened
    kIncorrect,  // not a type-2 packet
    kSound,      // its messages follow as blocks
  };

  static constexpr std::size_t kBlockSize = 128 * 1024;
  static constexpr std::size_t kHeadroom = 64 * 1024;

  // Searches directory + pattern on files; directory ends in a separator
  // (or is empty). ownThread false reads every block on the caller's
  // thread.
  PacketStream(platform::FileSystem &files, const std::string &directory, const std::string &pattern,
               bool ownThread = true, std::size_t blockSize = kBlockSize, std::size_t headroom = kHeadroom);
  // The same for files already listed: names, without the directory, in
  // the order to read them.
  PacketStream(platform::FileSystem &files, const std::string &directory, std::vector<std::string> names,
               bool ownThread = true);
  // Stops the reading thread and closes whatever file it has open.
  ~PacketStream() override;
  PacketStream(const PacketStream &) = delete;
  PacketStream &operator=(const PacketStream &) = delete;

  // Moves to the next file: its name, without the directory, and what it
  // holds. False after the last. The rest of a sound packet that
  // was not read is skipped.
  bool nextPacket(std::string &name, Packet &packet);

  // Skips the rest of the current packet and returns once its file is
  // closed, so that it may be removed.
  void endPacket();

  // How the file of the last sound packet ended, once endPacket returned:
  // read without an error and unchanged while it was open (its identity
  // then is that of the file read), cut short by a read error, or changed
  // (written to, replaced) while it was read.
  enum class Ending { kIntact, kReadError, kChanged };
  Ending ending() const { return ending_; }
  const platform::FileIdentity &identity() const { return identity_; }

  // Once nextPacket has returned false: true when the directory could not
  // be read at all.
  bool unlisted() const { return unlisted_; }

  // The blocks of the current sound packet; false at its end.
  bool next(unsigned char *&data, std::size_t &size) override;
  std::size_t headroom() const override { return headroom_; }

 private:
  struct Buffer;
  struct Item;

  void start();
  bool produce();
  // Ends the reading side: the file closed, the kLast handed over; false.
  bool stop();
  void readAll();
  Buffer *freeBuffer();
  void openPacket();
  void closePacket();
  Item take();
  void release(Buffer *&buffer);
  void noteEnd(const Item &end);

  const std::string directory_;
  const std::string pattern_;
  const std::size_t blockSize_;
  const std::size_t headroom_;
  platform::FileSystem &files_;
  std::unique_ptr<Buffer[]> buffers_;
  std::unique_ptr<Channel<Item>> items_;
  std::unique_ptr<Channel<Buffer *>> free_;

  // The reading side.
  std::vector<std::string> names_;
  bool listed_ = false;
  bool unlisted_ = false;  // written before the last item is handed over
  std::unique_ptr<platform::File> file_;
  bool openedKnown_ = false;               // openedIdentity_ was told
  platform::FileIdentity openedIdentity_;  // of file_ when it was opened
  std::size_t opened_ = 0;                 // files opened so far
  std::size_t allocated_ = 0;              // buffers given their bytes
  std::atomic<std::size_t> ended_{0};      // files the caller is done with
  std::atomic<bool> stopping_{false};
  bool threaded_ = false;
  StageThread thread_;

  // The caller's side.
  std::size_t taken_ = 0;  // files moved to
  bool inPacket_ = false;  // blocks of a sound packet may follow
  bool lastTaken_ = false;
  Buffer *current_ = nullptr;
  Buffer *previous_ = nullptr;
  Ending ending_ = Ending::kIntact;
  platform::FileIdentity identity_;
};

#endif
