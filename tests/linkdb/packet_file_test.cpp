#include "linkdb/packet_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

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

// Every block of the open sound packet, joined. Each block keeps none,
// one, or as many bytes before it as the headroom holds, which must be the
// last bytes read.
std::string allBytes(PacketFile &file) {
  std::string bytes;
  unsigned char *data;
  std::size_t size;
  const std::size_t keeps[] = {0, 1, PacketFile::kHeadroom};
  for (std::size_t step = 0;; step++) {
    std::size_t kept = std::min(keeps[step % 3], bytes.size());
    if (!file.next(data, size, kept)) break;
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(std::string(reinterpret_cast<char *>(data) - kept, kept) == bytes.substr(bytes.size() - kept));
    bytes.append(reinterpret_cast<char *>(data), size);
  }
  EXPECT_FALSE(file.next(data, size, 0));
  return bytes;
}

// Each file is told for what it holds; a sound packet's bytes after the
// header come whole, through many more blocks than the file keeps, and one
// file's buffers serve the files after it.
TEST(PacketFileTest, EachFileIsToldWithItsBytes) {
  etest::TempDir dir;
  std::string big = soundPacket(1500000, 'b'), small = soundPacket(10, 's');
  std::string wrongType = small;
  wrongType[18] = 3;
  const struct {
    const char *name;
    std::string bytes;
    PacketFile::Packet packet;
  } cases[] = {
      {"big.pkt", big, PacketFile::Packet::kSound},
      {"type3.pkt", wrongType, PacketFile::Packet::kIncorrect},
      {"small.pkt", small, PacketFile::Packet::kSound},
      {"header-only.pkt", std::string(kHeaderSize, '\0'), PacketFile::Packet::kIncorrect},  // no zero word behind it
      {"short.pkt", std::string(10, '\0'), PacketFile::Packet::kIncorrect},
      {"unopened.pkt", small, PacketFile::Packet::kUnopened},
  };
  etest::FaultFileSystem files;
  files.fail(etest::FileOp::kOpen, 1, EACCES, "unopened.pkt");
  PacketFile file(files);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::writeFile(dir / c.name, c.bytes);
    ASSERT_EQ(file.open(dir / c.name), c.packet);
    if (c.packet != PacketFile::Packet::kSound) continue;
    EXPECT_TRUE(allBytes(file) == c.bytes.substr(kHeaderSize));
    platform::FileIdentity identity;
    EXPECT_EQ(file.close(identity), PacketFile::Ending::kIntact);
  }
  EXPECT_EQ(files.injected(), 1);
}

// A packet left part read is closed by close, what was not read skipped,
// so that it can be removed even where open files cannot; a packet
// written to while it was open is told as changed.
TEST(PacketFileTest, CloseEndsAPartReadPacketAndTellsAChange) {
  etest::TempDir dir;
  std::string first = soundPacket(400000, 'f');
  etest::writeFile(dir / "1.pkt", first);
  PacketFile file(platform::systemFileSystem());
  ASSERT_EQ(file.open(dir / "1.pkt"), PacketFile::Packet::kSound);
  unsigned char *data;
  std::size_t size;
  ASSERT_TRUE(file.next(data, size, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size), first.substr(kHeaderSize, size));
  platform::FileIdentity identity;
  EXPECT_EQ(file.close(identity), PacketFile::Ending::kIntact);
  EXPECT_TRUE(platform::systemFileSystem().remove(dir / "1.pkt"));
  EXPECT_FALSE(file.next(data, size, 0));

  etest::writeFile(dir / "2.pkt", first);
  ASSERT_EQ(file.open(dir / "2.pkt"), PacketFile::Packet::kSound);
  ASSERT_TRUE(file.next(data, size, 0));
  etest::writeFile(dir / "2.pkt", first + first);
  EXPECT_EQ(file.close(identity), PacketFile::Ending::kChanged);
}

}  // namespace
