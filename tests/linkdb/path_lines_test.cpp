#include "linkdb/path_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "linkdb/harvest.h"

namespace {

kDate today() {
  kDate d;
  d.dayNumber = 2454544;
  return d;
}

// What gatherPathText gives for a text: the PATH text, or "<too long>".
std::string gathered(std::string text) {
  Area area(1, "T", 30);
  std::vector<char> out(kPathTextSize);
  std::size_t length = gatherPathText(today(), area, &text[0], text.size(), today(), out.data());
  return length == kPathTooLong ? "<too long>" : std::string(out.data(), length);
}

// The text handed to lines in pieces cut at the given places, then
// gathered from the line it kept.
std::string condensed(PathLines &lines, const std::string &text, const std::vector<std::size_t> &cuts) {
  lines.start();
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    if (cut > at && cut <= text.size()) {
      lines.take(text.data() + at, cut - at);
      at = cut;
    }
  }
  if (at < text.size()) lines.take(text.data() + at, text.size() - at);
  return gathered(std::string(lines.text(), lines.length()));
}

// Texts of the characters that make and break PATH kludges, in pieces cut
// anywhere, a kludge or a CR split over two: the condensed line gathers
// exactly what the whole text gathers. One PathLines serves every text,
// as a scan's worker reuses its own.
TEST(PathLinesTest, GathersWhatTheWholeTextGathers) {
  const std::string pieces[] = {"\r\x01PATH:", "\r\x01PATH: 1/2 3", "\r", "\x01", "P", "PATH:", "\r\r\x01",
                                " ",           "100/7",           "x",  "\x02", ":", "\r\x01PAT"};
  std::mt19937 random(1222);
  PathLines lines;
  for (int round = 0; round < 3000; round++) {
    SCOPED_TRACE(round);
    std::string text = round % 2 ? "AREA:T\r" : "";
    int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; i++) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < text.size(); at += 1 + random() % 9) cuts.push_back(at);
    ASSERT_EQ(condensed(lines, text, cuts), gathered(text));
  }
}

// PATH texts about the bound, in one piece or byte by byte: the line keeps
// one character beyond it, so that too long is told as from the text.
TEST(PathLinesTest, TellsTooLongAsTheWholeTextDoes) {
  const std::size_t most = kPathTextSize - 1;
  PathLines lines;
  for (std::size_t length : {most - 1, most, most + 1, 3 * most}) {
    for (std::size_t split : {std::size_t{1}, std::size_t{0}}) {
      SCOPED_TRACE(std::to_string(length) + (split ? " byte by byte" : " in one piece"));
      const std::string text = "AREA:T\r\x01PATH:" + std::string(length - 10, '7') + "\r\x01PATH:" + std::string(10, '8');
      std::vector<std::size_t> cuts;
      for (std::size_t at = 1; split && at < text.size(); at++) cuts.push_back(at);
      std::string want = gathered(text);
      EXPECT_EQ(want == "<too long>", length > most);
      EXPECT_EQ(condensed(lines, text, cuts), want);
    }
  }
}

}  // namespace
