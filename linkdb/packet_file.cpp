#include "linkdb/packet_file.h"

#include <cstdio>
#include <cstring>

#include "lib/bytes.h"
#include "linkdb/packet_marks.h"

namespace {

// Leaves a sound packet's file at the first message.
bool soundPacket(platform::File &file) {
  unsigned char header[kPacketHeaderSize];
  if (file.read(header, sizeof header) != sizeof header) return false;
  unsigned char last[2];
  if (!file.seek(-2, SEEK_END) || file.read(last, 2) != 2) return false;
  return packetMarksSound(header, get16(last)) && file.seek(static_cast<long>(kPacketHeaderSize), SEEK_SET);
}

}  // namespace

PacketFile::Packet PacketFile::open(const std::string &path) {
  file_ = files_.open(path, "rb");
  if (!file_) return Packet::kUnopened;
  // The identity before the first byte is read: a writer may go on while
  // the header is checked.
  openedKnown_ = file_->identify(openedIdentity_);
  if (soundPacket(*file_)) return Packet::kSound;
  file_.reset();
  return Packet::kIncorrect;
}

// A file that another program wrote to, truncated or replaced while it
// was read shows another identity now.
PacketFile::Ending PacketFile::close(platform::FileIdentity &identity) {
  identity = platform::FileIdentity();
  Ending ending = Ending::kIntact;
  if (file_->failed())
    ending = Ending::kReadError;
  else if (!openedKnown_ || !file_->identify(identity) || identity != openedIdentity_)
    ending = Ending::kChanged;
  file_.reset();
  return ending;
}

bool PacketFile::next(unsigned char *&data, std::size_t &size, std::size_t kept) {
  if (!file_) return false;
  if (!buffer_) buffer_.reset(new unsigned char[kHeadroom + kBlockSize]);
  data = buffer_.get() + kHeadroom;
  if (kept > 0) std::memmove(data - kept, data + size_ - kept, kept);
  size = size_ = file_->read(data, kBlockSize);
  return size > 0;
}
