/*
 * Checks StrTok, which cuts a text into tokens over repeated calls: the first call passes the
 * text, later calls pass null to go on. The position is kept between calls, so the tests depend on
 * the order of their calls, and a new text replaces the sequence before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/str.h"

namespace {

// Every token of text, calling on with null until StrTok gives null (at
// most a bound of calls, so a tokeniser that never ends fails the test).
std::vector<std::string> tokens(const char *text, const char *delims) {
  // Each token is copied into a std::string before the next call is made.
  std::vector<std::string> out;
  for (char *t = StrTok(text, delims); t; t = StrTok(nullptr, delims)) {
    out.push_back(t);
    if (out.size() > 50) break;
  }
  return out;
}

TEST(StrTokTest, Cases) {
  struct Case {
    const char *text, *delims;
    std::vector<std::string> tokens;
  };
  // A quote starts a new token even without a delimiter before it, and delimiters inside quotes
  // are plain text. Two quotes give an empty token, whereas two delimiters in a row give none.
  const Case cases[] = {
      {"  word, \"quoted part\" last", " ,", {"word", "quoted part", "last"}},
      {"word\"quoted part\" rest", " ", {"word", "quoted part", "rest"}},
      {"word\"quoted part\"rest", " ", {"word", "quoted part", "rest"}},
      {"\"\"", " ", {""}},
      {"a \"\" b", " ", {"a", "", "b"}},
      {"\"a, b\",c", ",", {"a, b", "c"}},
      {"a,,b,", ",", {"a", "b"}},
      {"\"unterminated part", " ", {"unterminated part"}},
      {"word\"unterminated part", " ", {"word", "unterminated part"}},
      {"AreaName 12 \"C:\\FIDO\\TREE X\"", " ", {"AreaName", "12", "C:\\FIDO\\TREE X"}},
      {"\tone\ttwo\t", " \t", {"one", "two"}},
      {"no delimiters here", "", {"no delimiters here"}},
      {"", " ", {}},
      {"   ", " ", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.text, c.delims), c.tokens) << "text: " << c.text;
}

TEST(StrTokTest, NullAfterTheEndStaysNull) {
  ASSERT_STREQ(StrTok("one", " "), "one");
  EXPECT_EQ(StrTok(nullptr, " "), nullptr);
  EXPECT_EQ(StrTok(nullptr, " "), nullptr);
  EXPECT_EQ(StrTok(nullptr, " "), nullptr);
}

TEST(StrTokTest, WorksOnAPrivateCopy) {
  const char line[] = "a b";
  char *first = StrTok(line, " ");
  ASSERT_STREQ(first, "a");
  // The text passed in is const, so the terminators that end tokens must go into a copy.
  EXPECT_NE(first, line);
  EXPECT_STREQ(line, "a b");
  EXPECT_STREQ(StrTok(nullptr, " "), "b");
  EXPECT_EQ(StrTok(nullptr, " "), nullptr);
}

TEST(StrTokTest, NewTextEndsTheSequenceInProgress) {
  ASSERT_STREQ(StrTok("a b c", " "), "a");
  ASSERT_STREQ(StrTok("x y", " "), "x");
  EXPECT_STREQ(StrTok(nullptr, " "), "y");
  EXPECT_EQ(StrTok(nullptr, " "), nullptr);
}

TEST(StrTokTest, DelimitersMayChangeBetweenCalls) {
  // The "=" call leaves "a value, more"; the "," call takes "a value", and the last skips the
  // leading blank.
  ASSERT_STREQ(StrTok("key=a value, more", "="), "key");
  EXPECT_STREQ(StrTok(nullptr, ","), "a value");
  EXPECT_STREQ(StrTok(nullptr, " "), "more");
}

// A token of the sequence in progress may itself be cut further.
TEST(StrTokTest, NewTextMayBeATokenOfTheSequenceInProgress) {
  // outer points into the tokeniser's own copy, which the next call replaces; "c" is dropped with
  // it.
  char *outer = StrTok("a,b c", " ");
  ASSERT_STREQ(outer, "a,b");
  EXPECT_STREQ(StrTok(outer, ","), "a");
  EXPECT_STREQ(StrTok(nullptr, ","), "b");
  EXPECT_EQ(StrTok(nullptr, ","), nullptr);
}

}  // namespace
