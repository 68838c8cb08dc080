#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Every byte value in every position of the word folds as the single-byte
// folding does, its neighbours whatever they are: a carry between bytes
// would change a neighbour.
TEST(AsciiTest, EightBytesFoldAsEachByteDoes) {
  const unsigned char neighbours[] = {0x00, 'A', 'Z', 0x7F, 0x80, 0xC1, 0xFF};
  for (unsigned char around : neighbours) {
    for (int position = 0; position < 8; position++) {
      for (int value = 0; value < 256; value++) {
        unsigned char bytes[8];
        std::memset(bytes, around, sizeof bytes);
        bytes[position] = static_cast<unsigned char>(value);
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        std::uint64_t folded = ascii::lower8(word);
        unsigned char out[8];
        std::memcpy(out, &folded, sizeof out);
        for (int i = 0; i < 8; i++)
          ASSERT_EQ(out[i], static_cast<unsigned char>(ascii::lower(static_cast<char>(bytes[i]))))
              << "byte " << value << " at " << position << " among " << int(around);
      }
    }
  }
}

TEST(AsciiTest, ComparisonsIgnoreTheCaseOfAsciiLettersOnly) {
  const struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"Files", "fILES", true},
      {"Files", "File", false},
      {"", "", true},
      // Code page 437's letters are not folded: 0x80 (C cedilla) and 0x87 (c cedilla).
      {"\x80", "\x87", false},
      {"@[`{", "@[`{", true},
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ascii::equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    if (std::strlen(c.a) == std::strlen(c.b)) {
      EXPECT_EQ(ascii::equal(c.a, c.b, std::strlen(c.a)), c.equal);
    }
  }
  EXPECT_TRUE(ascii::startsWith("PKTPATH /in", "PktPath "));
  EXPECT_FALSE(ascii::startsWith("PktPat", "PktPath "));
  EXPECT_EQ(ascii::upper('q'), 'Q');
  EXPECT_EQ(ascii::upper('\xE7'), '\xE7');
}

}  // namespace
