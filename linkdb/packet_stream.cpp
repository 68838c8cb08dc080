#include "linkdb/packet_stream.h"

#include <cstdio>
#include <utility>

#include "lib/bytes.h"
#include "linkdb/packet_marks.h"

namespace {

constexpr std::size_t kBuffers = 6;

// Leaves a sound packet's file at the first message.
bool soundPacket(platform::File &file) {
  unsigned char header[kPacketHeaderSize];
  if (file.read(header, sizeof header) != sizeof header) return false;
  unsigned char last[2];
  if (!file.seek(-2, SEEK_END) || file.read(last, 2) != 2) return false;
  return packetMarksSound(header, get16(last)) && file.seek(static_cast<long>(kPacketHeaderSize), SEEK_SET);
}

}  // namespace

struct PacketStream::Buffer {
  std::unique_ptr<unsigned char[]> bytes;
};

// What the reading side hands over, in order: per file a kPacket; for a
// sound packet its blocks and a kEnd once the file is closed; after the
// last file a kLast.
struct PacketStream::Item {
  enum Kind { kPacket, kBlock, kEnd, kLast };
  Kind kind = kLast;
  std::string name;
  Packet packet = Packet::kUnopened;
  Buffer *buffer = nullptr;
  std::size_t size = 0;
  Ending ending = Ending::kIntact;  // of a kEnd
  platform::FileIdentity identity;  // of a kEnd: the file's when it was closed
};

PacketStream::PacketStream(platform::FileSystem &files, const std::string &directory, const std::string &pattern,
                           bool ownThread, std::size_t blockSize, std::size_t headroom)
    : directory_(directory),
      pattern_(pattern),
      blockSize_(blockSize),
      headroom_(headroom),
      files_(files),
      buffers_(new Buffer[kBuffers]),
      items_(new Channel<Item>),
      free_(new Channel<Buffer *>) {
  if (ownThread) start();
}

PacketStream::PacketStream(platform::FileSystem &files, const std::string &directory, std::vector<std::string> names,
                           bool ownThread)
    : PacketStream(files, directory, std::string(), false) {
  names_ = std::move(names);
  listed_ = true;
  if (ownThread) start();
}

// Without a thread of its own the stream reads on the caller's. The
// reading side ends with a kLast item; a failed one (memory) closes the
// channel, which gives the caller a kLast too, and joining throws.
void PacketStream::start() {
  threaded_ = thread_.start([this] { readAll(); }, [this] { items_->close(); });
}

// Pushes nothing, which could need memory that is not there: the blocks
// stay where they are, and the closed free channel lets go a reading side
// that waits for one.
PacketStream::~PacketStream() {
  stopping_ = true;
  if (!threaded_) return;
  free_->close();
  while (!lastTaken_) lastTaken_ = items_->pop().kind == Item::kLast;
  try {
    thread_.join();
  } catch (...) {
    // The caller is done with the stream: what failed does not matter.
  }
}

void PacketStream::readAll() {
  while (produce()) {
  }
}

// One step of the reading side: hands over exactly one item. False once
// that was the kLast.
bool PacketStream::produce() {
  if (stopping_) return stop();
  if (file_) {
    if (ended_ >= opened_) {
      closePacket();
      return true;
    }
    Buffer *buffer = freeBuffer();
    if (!buffer) return stop();
    std::size_t size = file_->read(buffer->bytes.get() + headroom_, blockSize_);
    if (size == 0) {
      free_->push(buffer);
      closePacket();
      return true;
    }
    items_->push(Item{Item::kBlock, std::string(), Packet::kSound, buffer, size, Ending::kIntact, {}});
    return true;
  }
  if (!listed_) {
    unlisted_ = !files_.list(pattern_, names_);
    listed_ = true;
  }
  if (opened_ == names_.size()) {
    items_->push(Item{});
    return false;
  }
  openPacket();
  return true;
}

bool PacketStream::stop() {
  file_.reset();
  items_->push(Item{});
  return false;
}

// Waits for a block only once all of them are in use; null once the free
// channel is closed.
PacketStream::Buffer *PacketStream::freeBuffer() {
  Buffer *buffer;
  if (free_->tryPop(buffer)) return buffer;
  if (allocated_ == kBuffers) return free_->pop();
  buffer = &buffers_[allocated_++];
  buffer->bytes.reset(new unsigned char[headroom_ + blockSize_]);
  return buffer;
}

void PacketStream::openPacket() {
  const std::string &name = names_[opened_++];
  file_ = files_.open(directory_ + name, "rb");
  Packet packet = Packet::kSound;
  // The identity before the first byte is read: a writer may go on while
  // the header is checked.
  openedKnown_ = file_ && file_->identify(openedIdentity_);
  if (!file_) {
    packet = Packet::kUnopened;
  } else if (!soundPacket(*file_)) {
    file_.reset();
    packet = Packet::kIncorrect;
  }
  items_->push(Item{Item::kPacket, name, packet, nullptr, 0, Ending::kIntact, {}});
}

// A file that another program wrote to, truncated or replaced while it
// was read shows another identity now.
void PacketStream::closePacket() {
  Item end{Item::kEnd, std::string(), Packet::kSound, nullptr, 0, Ending::kIntact, {}};
  if (file_->failed()) {
    end.ending = Ending::kReadError;
  } else if (!openedKnown_ || !file_->identify(end.identity) || end.identity != openedIdentity_) {
    end.ending = Ending::kChanged;
  }
  file_.reset();
  items_->push(end);
}

PacketStream::Item PacketStream::take() {
  if (threaded_) {
    Item item = items_->pop();
    if (item.kind == Item::kLast) {
      lastTaken_ = true;
      thread_.join();
    }
    return item;
  }
  Item item;
  while (!items_->tryPop(item)) produce();
  return item;
}

void PacketStream::noteEnd(const Item &end) {
  ending_ = end.ending;
  identity_ = end.identity;
}

void PacketStream::release(Buffer *&buffer) {
  if (buffer) free_->push(buffer);
  buffer = nullptr;
}

bool PacketStream::nextPacket(std::string &name, Packet &packet) {
  endPacket();
  if (lastTaken_) return false;
  Item item = take();
  if (item.kind == Item::kLast) {
    lastTaken_ = true;
    return false;
  }
  taken_++;
  name = item.name;
  packet = item.packet;
  inPacket_ = packet == Packet::kSound;
  return true;
}

void PacketStream::endPacket() {
  if (inPacket_) {
    ended_ = taken_;
    Item item = take();
    for (; item.kind != Item::kEnd; item = take()) release(item.buffer);
    noteEnd(item);
    inPacket_ = false;
  }
  release(current_);
  release(previous_);
}

bool PacketStream::next(unsigned char *&data, std::size_t &size) {
  if (!inPacket_) return false;
  Item item = take();
  if (item.kind == Item::kEnd) {
    noteEnd(item);
    inPacket_ = false;
    return false;
  }
  release(previous_);
  previous_ = current_;
  current_ = item.buffer;
  data = current_->bytes.get() + headroom_;
  size = item.size;
  return true;
}
