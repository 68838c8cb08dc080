/*
 * Runs a table of pattern and name pairs through platform::wildcardMatch and compares each answer
 * with the expected one.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(WildcardTest, Matches) {
  struct Case {
    const char *pattern, *name;
    bool match;
  };
  // The star may stand for nothing (".pkt" matches "*.pkt"), while "?" takes exactly one
  // character. Letter case is ignored for ASCII, but 0xC9 and 0xE9, one letter's two cases in
  // Latin-1, must stay different. The long run of a's makes a matcher that retries every star
  // position do much work before it fails.
  const Case cases[] = {
      {"*.pkt", "A.PKT", true},
      {"*.PKT", "b.pkt", true},
      {"*.pkt", "c.Pkt", true},
      {"*.pkt", "0000abcd.pkt", true},
      {"*.pkt", ".pkt", true},
      {"*.pkt", "a.pkt.bak", false},
      {"*.pkt", "apkt", false},
      {"*.pkt", "a.pk", false},
      {"*.pkt", "a.pkx", false},
      {"?.pkt", "a.pkt", true},
      {"?.pkt", "ab.pkt", false},
      {"?.pkt", ".pkt", false},
      {"A?C", "abc", true},
      {"???", "ab", false},
      {"*", "", true},
      {"*", "anything.at.all", true},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"*?", "", false},
      {"a**b", "ab", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*ab", "aab", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"*.msg", "1.MSG", true},
      {"\xE9*", "\xC9x", false},
      {"\xE9*", "\xE9x", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(platform::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " on " << c.name;
}

}  // namespace
