// PacketWorkers: reads and parses the packets of a scan on threads of their
// own, several packets at once, and hands what the merge needs of them to
// the caller in packet order.
#ifndef ETRAIL_LINKDB_PACKET_WORKERS_H
#define ETRAIL_LINKDB_PACKET_WORKERS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/channel.h"
#include "lib/stage.h"
#include "linkdb/area_table.h"
#include "linkdb/bundle.h"
#include "linkdb/harvest.h"
#include "linkdb/merge_method.h"
#include "linkdb/packet_stream.h"
#include "linkdb/run.h"

// A part of one packet, as a worker hands it over: for each message of a
// configured area that the merge takes, its area and gathered PATH text,
// in packet order. A packet's first chunk tells what the file held, its
// last one how it ended. Of a bundle come the chunks of its packet
// members, each named by member, then one note chunk when a member was
// skipped and one when the bundle ends.
struct PacketChunk {
  // Filled to about 64 KiB, with room for the longest PATH text beyond.
  static constexpr std::size_t kTextBytes = 64 * 1024 + kPathTextSize;
  static constexpr std::size_t kMessages = 1024;

  struct Message {
    Area *area;
    std::uint32_t text;  // offset of its PATH text, a NUL behind it
    std::uint32_t length;
  };

  bool roomy() const { return messageCount < kMessages && textBytes + kPathTextSize <= kTextBytes; }

  std::size_t packet = 0;  // its place in the scan's list of files
  bool first = false;
  bool last = false;
  bool fileLast = false;  // the last chunk of its file (a packet's last, a bundle's end)
  std::string member;     // of a bundle's packet: the member's name
  // A chunk of a bundle's own that holds no packet: note (empty when the
  // bundle was read to its end) tells what was not read.
  bool bundleNote = false;
  std::string note;
  PacketStream::Packet kind = PacketStream::Packet::kSound;  // of a first chunk
  int messagesRead = 0;                                      // messages read whole for this chunk
  std::size_t messageCount = 0;
  std::size_t textBytes = 0;
  std::string log;  // the log entries of its part, each ending with a newline
  // Of a last chunk: whether the messages of a sound packet ended with the
  // closing zero word, nothing but zero bytes behind it (else the packet
  // was cut short or holds what cannot be read), how its file ended, and
  bool whole = true;
  PacketStream::Ending ending = PacketStream::Ending::kIntact;
  platform::FileIdentity identity;
  Message messages[kMessages];
  char texts[kTextBytes];
};

// Worker k of n takes the files k, k + n, k + 2n, ... of the list, reading
// each itself (a single worker has a reading thread beside it), and fills
// chunks of its own, a few in turn; the caller gets the chunks of file 0,
// then those of file 1, and so on, so everything the scan does with them
// happens in the same order as one thread reading file after file would
// do it, whatever the number of workers. Where no thread can be started,
// the caller's thread does all the work. The run's areas and the tag table
// are only read meanwhile; the file system is used by every worker at once.
class PacketWorkers {
 public:
  // names: the files of directory to read, in scan order (with the
  // setting bundles, a bundle's name stands for its packets); workers
  // kThreadsAsCoresAllow: as many as the processor's cores allow, kInline
  // (0): none.
  PacketWorkers(Run &run, const MergeMethod &merge, const AreaTable &areas, const std::string &directory, std::vector<std::string> names,
                unsigned workers = kThreadsAsCoresAllow);
  // Stops the workers, whatever they have not handed over yet.
  ~PacketWorkers();
  PacketWorkers(const PacketWorkers &) = delete;
  PacketWorkers &operator=(const PacketWorkers &) = delete;

  // Calls take with every chunk, in order, on the caller's thread; a
  // chunk may be reused once take has returned. Throws what a worker
  // threw.
  void scan(const std::function<void(const PacketChunk &)> &take);

  static constexpr unsigned kMostWorkers = 4;
  // As workers: no thread at all; the caller's thread reads and parses
  // every packet, each chunk taken as it fills up.
  static constexpr unsigned kInline = 0;
  static unsigned defaultWorkers();

 private:
  struct Worker;

  void stop();
  void scanHere(const std::function<void(const PacketChunk &)> &take);
  void work(Worker &worker);
  enum class Walk { kWhole, kCut, kStopped };
  Walk readMessages(Worker &worker, BlockSource &blocks, const std::string &name, PacketChunk *&chunk);
  // Gathers the PATH text of a message of area from its text (of length
  // characters, NUL behind them) into chunk, or logs why none is taken.
  void takeMessage(Area &area, char *text, std::size_t length, const std::string &name, PacketChunk &chunk);
  bool isBundle(const std::string &name) const;
  // Hands over the chunks of the bundle at packet; false when the workers
  // are stopping.
  bool readBundle(Worker &worker, std::size_t packet);
  bool readMember(Worker &worker, std::size_t packet, const Bundle::Member &member);
  PacketChunk *freshChunk(Worker &worker, std::size_t packet, PacketStream::Packet kind);
  void handOver(Worker &worker, PacketChunk *chunk);

  Run &run_;
  const MergeMethod &merge_;
  const AreaTable &areas_;
  const std::string directory_;
  const std::vector<std::string> names_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<bool> stopping_{false};
  bool threaded_ = false;
  // Without threads: the caller's take, called as each chunk fills up.
  const std::function<void(const PacketChunk &)> *inlineTake_ = nullptr;
};

#endif
