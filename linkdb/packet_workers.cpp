#include "linkdb/packet_workers.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "lib/bytes.h"
#include "linkdb/bundle_names.h"
#include "linkdb/memory_block.h"
#include "linkdb/packet_marks.h"
#include "linkdb/packet_reader.h"
#include "linkdb/path_lines.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kTagBufferSize = 2000;

constexpr std::size_t kMessageHeaderSize = 14;
constexpr std::size_t kMessageTypeSize = 2;
constexpr int kMessageStrings = 5;
constexpr unsigned kMessageType = 2;
constexpr unsigned kClosingWord = 0;

const char kAreaPrefix[] = "AREA:";
constexpr std::size_t kAreaPrefixLength = sizeof kAreaPrefix - 1;
// Of a text too long to be held in a block: its start, enough for "AREA:"
// and the longest tag kept, and its PATH lines condensed.
constexpr std::size_t kTextHeadSize = kAreaPrefixLength + kTagBufferSize;

// Enough for a worker to fill one while the caller takes another.
constexpr std::size_t kChunksPerWorker = 3;
// A chunk's "Deb7" entries are handed over at about this size.
constexpr std::size_t kLogBytes = 64 * 1024;

// The tag behind "AREA:", up to the first CR, cut to the tag buffer; the
// text has textLength characters. Returns the tag's length.
std::size_t takeTag(const char *text, std::size_t textLength, char *tag) {
  const char *from = text + kAreaPrefixLength;
  std::size_t rest = textLength - kAreaPrefixLength;
  const void *cr = std::memchr(from, '\r', rest);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - from) : rest;
  if (length > kTagBufferSize - 1) length = kTagBufferSize - 1;
  std::memcpy(tag, from, length);
  tag[length] = '\0';
  return length;
}

}  // namespace

struct PacketWorkers::Worker {
  std::vector<std::string> names;    // its files
  std::vector<std::size_t> packets;  // their places in the scan's list
  std::vector<std::unique_ptr<PacketChunk>> chunks;
  Channel<PacketChunk *> full, empty;
  char head[kTextHeadSize];
  PathLines pathLines;
  char tag[kTagBufferSize];
  StageThread thread;  // last: joined before the rest goes
};

// A worker needs a core to itself, and so do a merging lane and the
// caller; beyond a few the caller's merging is the slower part.
unsigned PacketWorkers::defaultWorkers() {
  unsigned workers = platform::usableCores() / 3;
  return workers < 1 ? 1 : workers > kMostWorkers ? kMostWorkers : workers;
}

PacketWorkers::PacketWorkers(Run &run, const MergeMethod &merge, const AreaTable &areas,
                             const std::string &directory, std::vector<std::string> names, unsigned workers)
    : run_(run), merge_(merge), areas_(areas), directory_(directory), names_(std::move(names)) {
  if (workers == kInline) return;
  if (workers == kThreadsAsCoresAllow) workers = defaultWorkers();
  if (workers > names_.size()) workers = names_.empty() ? 1 : static_cast<unsigned>(names_.size());
  for (unsigned w = 0; w < workers; w++) {
    workers_.emplace_back(new Worker);
    for (std::size_t packet = w; packet < names_.size(); packet += workers) {
      workers_.back()->names.push_back(names_[packet]);
      workers_.back()->packets.push_back(packet);
    }
  }
}

PacketWorkers::~PacketWorkers() { stop(); }

// A failure not yet handed over goes: the caller is unwinding already.
void PacketWorkers::stop() {
  stopping_ = true;
  for (const std::unique_ptr<Worker> &worker : workers_) worker->empty.close();
  for (const std::unique_ptr<Worker> &worker : workers_) {
    try {
      worker->thread.join();
    } catch (...) {
    }
  }
}

void PacketWorkers::scan(const std::function<void(const PacketChunk &)> &take) {
  if (names_.empty()) return;
  if (workers_.empty()) {
    scanHere(take);
    return;
  }
  threaded_ = true;
  for (const std::unique_ptr<Worker> &worker : workers_) {
    for (std::size_t i = 0; i < kChunksPerWorker; i++) {
      worker->chunks.emplace_back(new PacketChunk);
      worker->empty.push(worker->chunks.back().get());
    }
    Worker &w = *worker;
    // A worker that fails closes its channel of full chunks: the caller,
    // coming to it, joins it and so throws what it threw.
    if (!w.thread.start([this, &w] { work(w); }, [&w] { w.full.close(); })) {
      threaded_ = false;
      break;
    }
  }
  if (!threaded_) {
    scanHere(take);
    return;
  }
  for (std::size_t packet = 0; packet < names_.size(); packet++) {
    Worker &worker = *workers_[packet % workers_.size()];
    for (bool last = false; !last;) {
      PacketChunk *chunk = worker.full.pop();
      if (!chunk) {
        worker.thread.join();
        throw std::logic_error("a packet worker ended early");
      }
      take(*chunk);
      last = chunk->fileLast;
      worker.empty.push(chunk);
    }
  }
}

// Without threads: the workers started are stopped, and one worker with
// every file runs here, each chunk taken as it fills up.
void PacketWorkers::scanHere(const std::function<void(const PacketChunk &)> &take) {
  stop();
  stopping_ = false;
  workers_.clear();
  workers_.emplace_back(new Worker);
  Worker &worker = *workers_.back();
  worker.names = names_;
  for (std::size_t packet = 0; packet < names_.size(); packet++) worker.packets.push_back(packet);
  worker.chunks.emplace_back(new PacketChunk);
  worker.empty.push(worker.chunks.back().get());
  inlineTake_ = &take;
  work(worker);
}

bool PacketWorkers::isBundle(const std::string &name) const { return run_.settings.bundles && isBundleName(name); }

void PacketWorkers::work(Worker &worker) {
  PacketChunk *current = nullptr;
  std::vector<std::string> packetFiles;
  for (const std::string &name : worker.names)
    if (!isBundle(name)) packetFiles.push_back(name);
  // A single worker reads ahead on a thread of the stream's own, so that
  // copying the files and reading their messages still overlap.
  PacketStream stream(run_.files, directory_, packetFiles, threaded_ && workers_.size() == 1);
  for (std::size_t packet : worker.packets) {
    if (isBundle(names_[packet])) {
      if (!readBundle(worker, packet)) return;
      continue;
    }
    std::string name;
    PacketStream::Packet kind = PacketStream::Packet::kUnopened;
    stream.nextPacket(name, kind);
    if (!(current = freshChunk(worker, packet, kind))) return;
    current->first = true;
    if (kind == PacketStream::Packet::kSound) {
      Walk walk = readMessages(worker, stream, name, current);
      if (walk == Walk::kStopped) return;
      stream.endPacket();
      current->whole = walk == Walk::kWhole;
      current->ending = stream.ending();
      current->identity = stream.identity();
    }
    current->last = current->fileLast = true;
    handOver(worker, current);
    current = nullptr;
  }
}

// A bundle is read on the worker's own thread, member after member, each
// whole in memory; its chunks carry the member's name.
bool PacketWorkers::readBundle(Worker &worker, std::size_t packet) {
  Bundle bundle(run_.files, directory_ + names_[packet]);
  Bundle::Member member;
  for (;;) {
    Bundle::Step step = bundle.next(member, PacketStream::kHeadroom);
    if (step == Bundle::Step::kMember) {
      if (!readMember(worker, packet, member)) return false;
      continue;
    }
    PacketChunk *chunk = freshChunk(worker, packet, PacketStream::Packet::kSound);
    if (!chunk) return false;
    chunk->first = chunk->last = chunk->bundleNote = true;
    chunk->note = member.reason;
    chunk->fileLast = step != Bundle::Step::kSkipped;
    handOver(worker, chunk);
    if (chunk->fileLast) return true;
  }
}

bool PacketWorkers::readMember(Worker &worker, std::size_t packet, const Bundle::Member &member) {
  unsigned char *bytes = member.bytes + PacketStream::kHeadroom;
  bool sound = packetBytesSound(bytes, member.size);
  PacketChunk *chunk = freshChunk(worker, packet, sound ? PacketStream::Packet::kSound : PacketStream::Packet::kIncorrect);
  if (!chunk) return false;
  chunk->first = true;
  chunk->member = member.name;
  if (sound) {
    MemoryBlock blocks(bytes + kPacketHeaderSize, member.size - kPacketHeaderSize, PacketStream::kHeadroom + kPacketHeaderSize);
    Walk walk = readMessages(worker, blocks, memberName(names_[packet], member.name), chunk);
    if (walk == Walk::kStopped) return false;
    chunk->whole = walk == Walk::kWhole;
  }
  chunk->last = true;
  handOver(worker, chunk);
  return true;
}

// Walks the messages from the current position to the closing zero
// word. A message that is not echomail is passed over: tossers pack
// netmail and echomail into one packet. A message counts once it is read
// whole. kCut when the bytes end first (within a message header or
// string), when a word other than 2 or 0 stands where a message would
// begin, or when anything but zero bytes follows the closing word: the
// packet holds what was not read. kStopped when the workers are stopping.
PacketWorkers::Walk PacketWorkers::readMessages(Worker &worker, BlockSource &blocks, const std::string &name,
                                                PacketChunk *&chunk) {
  PacketReader in(blocks);
  bool logging = run_.logAt(7);
  unsigned char header[kMessageHeaderSize];
  for (;;) {
    if (!in.read(header, kMessageTypeSize)) return Walk::kCut;
    unsigned type = get16(header);
    if (type == kClosingWord) return in.onlyZerosLeft() ? Walk::kWhole : Walk::kCut;
    if (type != kMessageType || !in.read(header + kMessageTypeSize, sizeof header - kMessageTypeSize))
      return Walk::kCut;
    for (int i = 1; i < kMessageStrings; i++)
      if (!in.skipString()) return Walk::kCut;
    std::size_t length = 0;
    char *text = in.string(worker.head, sizeof worker.head, length, &worker.pathLines);
    if (!text) return Walk::kCut;
    chunk->messagesRead++;
    if (std::strncmp(text, kAreaPrefix, kAreaPrefixLength) != 0) continue;
    std::size_t tagLength = takeTag(text, length, worker.tag);
    if (logging) chunk->log.append("Deb7: Message in area: ").append(worker.tag, tagLength).append("\n");
    if (Area *area = areas_.find(worker.tag, tagLength)) {
      // A text too long to be held is known by its PATH lines.
      if (text == worker.head) {
        text = worker.pathLines.text();
        length = worker.pathLines.length();
      }
      takeMessage(*area, text, length, name, *chunk);
    }
    if (!chunk->roomy() || chunk->log.size() >= kLogBytes) {
      std::size_t packet = chunk->packet;
      PacketStream::Packet kind = chunk->kind;
      std::string member = chunk->member;
      handOver(worker, chunk);
      if (!(chunk = freshChunk(worker, packet, kind))) return Walk::kStopped;
      chunk->member = std::move(member);
    }
  }
}

// A PATH text too long to be merged whole is not merged at all, and the
// log says so.
void PacketWorkers::takeMessage(Area &area, char *text, std::size_t length, const std::string &name,
                                PacketChunk &chunk) {
  const kDate &today = run_.today;
  std::size_t pathLength = merge_.gather(today, area, text, length, today, chunk.texts + chunk.textBytes);
  if (pathLength == kPathTooLong) {
    if (run_.logFile) chunk.log.append("PATH too long in ").append(directory_).append(name).append(", message skipped\n");
  } else if (pathLength > 0) {
    chunk.messages[chunk.messageCount++] =
        PacketChunk::Message{&area, static_cast<std::uint32_t>(chunk.textBytes), static_cast<std::uint32_t>(pathLength)};
    chunk.textBytes += pathLength + 1;
  }
}

// Null when the workers are stopping.
PacketChunk *PacketWorkers::freshChunk(Worker &worker, std::size_t packet, PacketStream::Packet kind) {
  PacketChunk *chunk = worker.empty.pop();
  if (!chunk || stopping_) return nullptr;
  chunk->packet = packet;
  chunk->first = false;
  chunk->last = false;
  chunk->fileLast = false;
  chunk->member.clear();
  chunk->bundleNote = false;
  chunk->note.clear();
  chunk->kind = kind;
  chunk->messagesRead = 0;
  chunk->messageCount = 0;
  chunk->textBytes = 0;
  chunk->log.clear();
  chunk->whole = true;
  chunk->ending = PacketStream::Ending::kIntact;
  chunk->identity = platform::FileIdentity();
  return chunk;
}

void PacketWorkers::handOver(Worker &worker, PacketChunk *chunk) {
  if (inlineTake_) {
    (*inlineTake_)(*chunk);
    worker.empty.push(chunk);
  } else {
    worker.full.push(chunk);
  }
}
