#include "linkdb/packet_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes in blocks of a given size, each in a buffer of its own with
// the given headroom. Blocks older than the one before the current are
// overwritten, so a reader that keeps using them reads garbage.
class ChunkSource : public BlockSource {
 public:
  ChunkSource(const std::string &bytes, std::size_t block, std::size_t headroom) : headroom_(headroom) {
    for (std::size_t at = 0; at < bytes.size(); at += block) {
      std::string chunk = bytes.substr(at, block);
      std::vector<unsigned char> buffer(headroom, 0xEE);
      buffer.insert(buffer.end(), chunk.begin(), chunk.end());
      blocks_.push_back(buffer);
    }
  }

  bool next(unsigned char *&data, std::size_t &size) override {
    if (given_ >= 2) std::fill(blocks_[given_ - 2].begin(), blocks_[given_ - 2].end(), 0xEE);
    if (given_ == blocks_.size()) return false;
    std::vector<unsigned char> &buffer = blocks_[given_++];
    data = buffer.data() + headroom_;
    size = buffer.size() - headroom_;
    return true;
  }

  std::size_t headroom() const override { return headroom_; }

 private:
  std::size_t headroom_;
  std::vector<std::vector<unsigned char>> blocks_;
  std::size_t given_ = 0;
};

TEST(PacketReaderTest, StringsAndBytesAcrossEveryBlockBoundary) {
  const std::string data = std::string("ab\0", 3) + std::string("\0", 1) + "cdefgh" + std::string("\0", 1) + "XY";
  for (std::size_t headroom : {0, 1, 3, 64})
    for (std::size_t block = 1; block <= data.size() + 1; block++) {
      SCOPED_TRACE("block " + std::to_string(block) + ", headroom " + std::to_string(headroom));
      ChunkSource source(data, block, headroom);
      PacketReader in(source);
      char spill[5];
      std::size_t length = 99;
      auto next = [&]() -> std::string {
        const char *s = in.string(spill, sizeof spill, length);
        if (!s) return "<end>";
        EXPECT_EQ(std::strlen(s), length);
        return s;
      };
      EXPECT_EQ(next(), "ab");
      EXPECT_EQ(next(), "");
      EXPECT_EQ(next(), "cdef");  // cut to 4 characters, the rest skipped
      unsigned char two[2];
      EXPECT_TRUE(in.read(two, 1));
      EXPECT_EQ(two[0], 'X');
      EXPECT_EQ(next(), "<end>");
      EXPECT_FALSE(in.read(two, 1));
    }
}

// Message headers are read whole, however many blocks they span; one cut
// by the end of the bytes fails and leaves nothing to read.
TEST(PacketReaderTest, ReadsSpanBlocksAndAShortReadConsumesTheRest) {
  std::string data;
  for (int i = 0; i < 40; i++) data += static_cast<char>(i);
  for (std::size_t block = 1; block <= data.size() + 1; block++) {
    SCOPED_TRACE("block " + std::to_string(block));
    ChunkSource source(data, block, 0);
    PacketReader in(source);
    unsigned char header[14];
    for (int first : {0, 14}) {
      ASSERT_TRUE(in.read(header, sizeof header));
      for (int i = 0; i < 14; i++) EXPECT_EQ(header[i], first + i);
    }
    EXPECT_FALSE(in.read(header, sizeof header));
    EXPECT_FALSE(in.read(header, 1));
    std::size_t length = 0;
    char spill[4];
    EXPECT_EQ(in.string(spill, sizeof spill, length), nullptr);
  }
}

// Strings that straddle blocks are joined in the next block's headroom or
// spilled, so the bytes of a later string must not be disturbed by an
// earlier one's move, whatever the headroom.
TEST(PacketReaderTest, ManyStringsThroughSmallBlocks) {
  std::string data;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; i++) {
    std::string s(static_cast<std::size_t>((i * 37) % 23), static_cast<char>('a' + i % 26));
    expected.push_back(s);
    data += s + std::string(1, '\0');
  }
  for (std::size_t headroom : {0, 5, 16, 40}) {
    SCOPED_TRACE(headroom);
    ChunkSource source(data, 16, headroom);
    PacketReader in(source);
    std::vector<char> spill(64);
    std::size_t length = 0;
    for (const std::string &want : expected) {
      const char *s = in.string(spill.data(), spill.size(), length);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::string(s, length), want);
    }
    EXPECT_EQ(in.string(spill.data(), spill.size(), length), nullptr);
  }
}

}  // namespace
