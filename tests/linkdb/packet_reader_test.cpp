#include "linkdb/packet_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes in blocks of a given size, each in a buffer of its own with
// the given headroom, into which the bytes kept are copied. Every block
// before the current one is overwritten, so a reader that keeps using one
// reads garbage.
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

  bool next(unsigned char *&data, std::size_t &size, std::size_t kept) override {
    EXPECT_LE(kept, headroom_);
    if (given_ == blocks_.size()) return false;
    std::vector<unsigned char> &buffer = blocks_[given_++];
    if (given_ >= 2) {
      std::vector<unsigned char> &before = blocks_[given_ - 2];
      EXPECT_LE(kept, before.size());
      std::copy(before.end() - static_cast<std::ptrdiff_t>(kept), before.end(),
                buffer.begin() + static_cast<std::ptrdiff_t>(headroom_ - kept));
      std::fill(before.begin(), before.end(), 0xEE);
    } else {
      EXPECT_EQ(kept, 0u);
    }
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

// Takes what a reader hands it, each string on a line of its own.
struct Collector : StringSink {
  void start() override { strings.emplace_back(); }
  void take(const char *piece, std::size_t n) override {
    EXPECT_GT(n, 0u);
    strings.back().append(piece, n);
  }
  std::vector<std::string> strings;
};

// Every string comes whole: where it lies, or, when spilled, cut to 4
// characters with the whole of it handed to the sink.
TEST(PacketReaderTest, StringsAndBytesAcrossEveryBlockBoundary) {
  const std::string data = std::string("ab\0", 3) + std::string("\0", 1) + "cdefgh" + std::string("\0", 1) + "XY";
  int spilled = 0, inPlace = 0;
  for (std::size_t headroom : {0, 1, 3, 64})
    for (std::size_t block = 1; block <= data.size() + 1; block++) {
      SCOPED_TRACE("block " + std::to_string(block) + ", headroom " + std::to_string(headroom));
      ChunkSource source(data, block, headroom);
      PacketReader in(source);
      char spill[5];
      std::size_t length = 99;
      Collector sink;
      auto next = [&]() -> std::string {
        std::size_t started = sink.strings.size();
        const char *s = in.string(spill, sizeof spill, length, &sink);
        if (!s) return "<end>";
        EXPECT_EQ(std::strlen(s), length);
        if (s != spill) {
          EXPECT_EQ(sink.strings.size(), started);
          inPlace++;
          return s;
        }
        spilled++;
        EXPECT_EQ(sink.strings.size(), started + 1);
        if (sink.strings.size() != started + 1) return "<not handed over>";
        EXPECT_EQ(sink.strings.back().substr(0, sizeof spill - 1), s);
        return sink.strings.back();
      };
      EXPECT_EQ(next(), "ab");
      EXPECT_EQ(next(), "");
      EXPECT_EQ(next(), "cdefgh");
      unsigned char two[2];
      EXPECT_TRUE(in.read(two, 1));
      EXPECT_EQ(two[0], 'X');
      EXPECT_EQ(next(), "<end>");
      EXPECT_FALSE(in.read(two, 1));
    }
  EXPECT_GT(spilled, 0);
  EXPECT_GT(inPlace, 0);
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

// Strings passed over and the zero bytes behind the closing word, across
// every block boundary: a string cut by the end, or one non-zero byte
// among the zeros, is told.
TEST(PacketReaderTest, SkippedStringsAndZeroBytesLeft) {
  const std::string strings = std::string("date\0\0long string of bytes\0", 27);
  const struct {
    std::string rest;
    int skipped;
    bool zeros;
  } cases[] = {
      {"", 3, true},
      {std::string(40, '\0'), 3, true},
      {std::string(20, '\0') + "\x01" + std::string(20, '\0'), 3, false},
      {"cut", 3, false},
  };
  for (const auto &c : cases)
    for (std::size_t block = 1; block <= 30; block++) {
      SCOPED_TRACE("block " + std::to_string(block) + ", rest of " + std::to_string(c.rest.size()));
      ChunkSource source(strings + c.rest, block, 0);
      PacketReader in(source);
      int skipped = 0;
      while (skipped < 3 && in.skipString()) skipped++;
      EXPECT_EQ(skipped, c.skipped);
      if (c.rest == "cut") {
        EXPECT_FALSE(in.skipString());
      } else {
        EXPECT_EQ(in.onlyZerosLeft(), c.zeros);
      }
      unsigned char byte;
      EXPECT_FALSE(in.read(&byte, 1));
    }
}

}  // namespace
