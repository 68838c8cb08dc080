#include "linkdb/packet_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace {

using etest::PacketWriter;

constexpr std::size_t kHeaderSize = 58;

// A sound packet whose messages take messageBytes bytes of filler text.
std::string soundPacket(std::size_t messageBytes, char filler) {
  PacketWriter w;
  etest::PackedMessage m;
  m.text = "AREA:X\r" + std::string(messageBytes, filler);
  w.messages.push_back(m);
  return w.bytes();
}

struct Seen {
  std::string name;
  PacketStream::Packet packet;
  std::string bytes;  // of a sound packet, after its header
};

// Every file the stream gives, with all the blocks of each sound packet.
std::vector<Seen> readAll(PacketStream &stream) {
  std::vector<Seen> seen;
  Seen s;
  while (stream.nextPacket(s.name, s.packet)) {
    s.bytes.clear();
    unsigned char *data;
    std::size_t size;
    while (stream.next(data, size)) {
      EXPECT_GT(size, 0u);
      s.bytes.append(reinterpret_cast<char *>(data), size);
    }
    EXPECT_FALSE(stream.next(data, size));
    seen.push_back(s);
  }
  return seen;
}

// Moves to the first file, which must be a sound packet, and returns its
// first block.
std::string firstBlock(PacketStream &stream) {
  std::string name;
  PacketStream::Packet packet;
  unsigned char *data;
  std::size_t size;
  if (!stream.nextPacket(name, packet) || packet != PacketStream::Packet::kSound || !stream.next(data, size)) {
    ADD_FAILURE() << "no sound packet with a block";
    return std::string();
  }
  return std::string(reinterpret_cast<char *>(data), size);
}

struct Geometry {
  bool ownThread;
  std::size_t block;
  std::size_t headroom;
};

class PacketStreamTest : public ::testing::TestWithParam<Geometry> {
 protected:
  PacketStream open(platform::FileSystem &files = platform::systemFileSystem()) {
    return PacketStream(files, dir.path() + platform::kDirSeparator, dir / "*.pkt", GetParam().ownThread,
                        GetParam().block, GetParam().headroom);
  }
  etest::TempDir dir;
};

// Files come in search order, each with what it holds; a sound packet's
// bytes after the header come whole, through many more blocks than the
// stream keeps.
TEST_P(PacketStreamTest, FilesInSearchOrderWithTheirBytes) {
  std::string big = soundPacket(1500000, 'b'), small = soundPacket(10, 's');
  std::string wrongType = small;
  wrongType[18] = 3;
  etest::writeFile(dir / "a.pkt", big);
  etest::writeFile(dir / "b.pkt", wrongType);
  etest::writeFile(dir / "c.pkt", small);
  etest::writeFile(dir / "d.pkt", std::string(kHeaderSize, '\0'));  // no zero word behind the header
  etest::writeFile(dir / "e.txt", small);
  PacketStream stream = open();
  std::vector<Seen> seen = readAll(stream);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "a.pkt");
  EXPECT_EQ(seen[0].packet, PacketStream::Packet::kSound);
  EXPECT_TRUE(seen[0].bytes == big.substr(kHeaderSize));
  EXPECT_EQ(seen[1].name, "b.pkt");
  EXPECT_EQ(seen[1].packet, PacketStream::Packet::kIncorrect);
  EXPECT_EQ(seen[1].bytes, "");
  EXPECT_EQ(seen[2].packet, PacketStream::Packet::kSound);
  EXPECT_EQ(seen[2].bytes, small.substr(kHeaderSize));
  EXPECT_EQ(seen[3].packet, PacketStream::Packet::kIncorrect);
  std::string name;
  PacketStream::Packet packet;
  EXPECT_FALSE(stream.nextPacket(name, packet));
}

// A file that cannot be opened is told apart from a damaged one, and the
// files after it follow.
TEST_P(PacketStreamTest, FileThatCannotBeOpenedIsToldAndTheNextFollow) {
  std::string small = soundPacket(10, 's');
  for (const char *name : {"a.pkt", "b.pkt", "c.pkt"}) etest::writeFile(dir / name, small);
  etest::FaultFileSystem files;
  files.fail(etest::FileOp::kOpen, 1, EACCES, "b.pkt");
  PacketStream stream = open(files);
  std::vector<Seen> seen = readAll(stream);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].name, "b.pkt");
  EXPECT_EQ(seen[1].packet, PacketStream::Packet::kUnopened);
  for (std::size_t i : {0, 2}) {
    EXPECT_EQ(seen[i].packet, PacketStream::Packet::kSound);
    EXPECT_EQ(seen[i].bytes, small.substr(kHeaderSize));
  }
  EXPECT_EQ(files.injected(), 1);
}

// Leaving a packet part read skips its rest; once endPacket returns the
// file is closed, so it can be removed even where open files cannot.
TEST_P(PacketStreamTest, EndPacketSkipsTheRestAndClosesTheFile) {
  std::string first = soundPacket(200000, 'f'), second = soundPacket(50000, 's');
  etest::writeFile(dir / "1.pkt", first);
  etest::writeFile(dir / "2.pkt", second);
  PacketStream stream = open();
  std::string block = firstBlock(stream);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block, first.substr(kHeaderSize, block.size()));
  stream.endPacket();
  EXPECT_TRUE(platform::systemFileSystem().remove(dir / "1.pkt"));
  unsigned char *data;
  std::size_t size;
  EXPECT_FALSE(stream.next(data, size));
  std::vector<Seen> rest = readAll(stream);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].name, "2.pkt");
  EXPECT_TRUE(rest[0].bytes == second.substr(kHeaderSize));
}

// A stream given up in the middle of a packet, with its thread blocked for
// want of free blocks, ends without waiting for ever.
TEST_P(PacketStreamTest, StopsInTheMiddleOfAPacket) {
  etest::writeFile(dir / "1.pkt", soundPacket(3000000, 'x'));
  etest::writeFile(dir / "2.pkt", soundPacket(10, 'y'));
  PacketStream stream = open();
  EXPECT_FALSE(firstBlock(stream).empty());
  unsigned char *data;
  std::size_t size;
  for (int i = 0; i < 10; i++) ASSERT_TRUE(stream.next(data, size));
}

TEST_P(PacketStreamTest, EmptyDirectory) {
  PacketStream stream = open();
  std::string name;
  PacketStream::Packet packet;
  EXPECT_FALSE(stream.nextPacket(name, packet));
  EXPECT_FALSE(stream.nextPacket(name, packet));
}

INSTANTIATE_TEST_SUITE_P(Geometries, PacketStreamTest,
                         ::testing::Values(Geometry{true, PacketStream::kBlockSize, PacketStream::kHeadroom},
                                           Geometry{false, PacketStream::kBlockSize, PacketStream::kHeadroom},
                                           Geometry{true, 1000, 0}, Geometry{false, 7, 3}));

}  // namespace
