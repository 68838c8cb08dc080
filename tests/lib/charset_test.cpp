/*
 * Tests the conversion of code page 437 bytes into an output charset and the lookup of charsets by
 * name. The helper in() wraps appendInCharset, which appends to a string, and the cases compare
 * its result with fixed text or, on glibc, with what iconv produces for the same byte.
 */
#include "lib/charset.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__GLIBC__)
#include <iconv.h>
#endif

namespace {

std::string in(Charset charset, const std::string &text) {
  std::string out;
  appendInCharset(out, text.data(), text.size(), charset);
  return out;
}

TEST(CharsetTest, NamesAndTheirCharsets) {
  const struct {
    const char *name;
    bool known;
    Charset charset;
  } cases[] = {{"CP437", true, Charset::kCp437}, {"cp437", true, Charset::kCp437}, {"UTF-8", true, Charset::kUtf8},
               {"utf8", true, Charset::kUtf8},   {"Ascii", true, Charset::kAscii}, {"UTF-16", false, Charset::kCp437},
               {"", false, Charset::kCp437},     {"437", false, Charset::kCp437}};
  for (const auto &c : cases) {
    Charset charset = Charset::kCp437;
    // An unknown name must return false and leave charset as it was, hence kCp437 in those rows.
    EXPECT_EQ(charsetNamed(c.name, charset), c.known) << c.name;
    EXPECT_EQ(charset, c.charset) << c.name;
  }
}

TEST(CharsetTest, AsciiTextIsTheSameInEveryCharset) {
  std::string ascii;
  // Starts at byte 0, so the text has to be passed with its size and not as a C string.
  for (int c = 0; c < 0x80; c++) ascii += static_cast<char>(c);
  for (Charset charset : {Charset::kCp437, Charset::kUtf8, Charset::kAscii}) EXPECT_EQ(in(charset, ascii), ascii);
}

TEST(CharsetTest, LineDrawingAndMark) {
  const std::string drawing = "\xB3\xC3\xC0\xC4\xFE";
  EXPECT_EQ(in(Charset::kCp437, drawing), drawing);
  EXPECT_EQ(in(Charset::kUtf8, drawing), "│├└─■");
  EXPECT_EQ(in(Charset::kAscii, drawing), "|+`-?");
  // Bytes without an ASCII replacement, such as 0xDA, become one question mark each.
  EXPECT_EQ(in(Charset::kAscii, "\x80\xDA\xFF"), "???");
}

#if defined(__GLIBC__)
// Every byte of the upper half as the C library's own code page 437 table
// has it.
TEST(CharsetTest, UpperHalfInUtf8AsTheCLibraryConvertsIt) {
  iconv_t convert = iconv_open("UTF-8", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter in the C library";
  for (int c = 0x80; c <= 0xFF; c++) {
    char from[1] = {static_cast<char>(c)};
    char to[8];
    char *fromAt = from, *toAt = to;
    std::size_t fromLeft = 1, toLeft = sizeof to;
    ASSERT_NE(iconv(convert, &fromAt, &fromLeft, &toAt, &toLeft), static_cast<std::size_t>(-1)) << c;
    // iconv moves toAt past the bytes it wrote, so the range from to up to toAt is exactly the
    // converted character.
    EXPECT_EQ(in(Charset::kUtf8, std::string(1, static_cast<char>(c))), std::string(to, toAt)) << "byte " << c;
  }
  iconv_close(convert);
}
#endif

}  // namespace
