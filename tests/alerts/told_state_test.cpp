/*
 * Checks that a ToldState and its text form match in both directions. The first test fills a state
 * by hand, compares its text with one fixture, then parses that fixture and writes it again. The
 * second loads the same fixture before each damaged text, so a refused parse can be seen to leave
 * the earlier state intact.
 */
#include <gtest/gtest.h>

#include <string>

#include "alerts/told_state.h"

namespace {

SystemKey key(int net, int node) {
  // The 16-bit casts stop a negative node from sign-extending over the net's bits: -1/-2 gives
  // 0xFFFF << 16 | 0xFFFE = 0xFFFFFFFE.
  return static_cast<SystemKey>(static_cast<std::uint16_t>(net)) << 16 | static_cast<std::uint16_t>(node);
}

const char kFixture[] =
    "etrail alerts 1\n"
    "pending net/etralert.tmp\n"
    "area 1 FIDO.SYSOP\n"
    "mail 2461400\n"
    "feed 25/3 stopped\n"
    "feed 100/7 live\n"
    "feed -1/-2 live\n"
    "loop 2461400 100/7 100/12 100/7\n"
    "area 7 NET.CHAT\n"
    "mail 2461390 told\n";

TEST(ToldState, TextIsTheFixtureAndReadsBack) {
  ToldState state;
  state.pending = "net/etralert.tmp";
  ToldArea &sysop = state.areas[1];
  sysop.tag = "FIDO.SYSOP";
  sysop.lastMail = 2461400;
  // True means stopped. The entries are deliberately not in the fixture's order, 25/3, 100/7,
  // -1/-2, which text() must produce.
  sysop.feeds = {{key(100, 7), false}, {key(25, 3), true}, {key(-1, -2), false}};
  sysop.loops["100/7 100/12 100/7"] = 2461400;
  ToldArea &chat = state.areas[7];
  chat.tag = "NET.CHAT";
  chat.lastMail = 2461390;
  chat.quiet = true;
  EXPECT_EQ(state.text(), kFixture);

  ToldState read;
  ASSERT_TRUE(read.parse(kFixture));
  EXPECT_EQ(read.text(), kFixture);
  EXPECT_EQ(read.pending, "net/etralert.tmp");
  // at() throws on a missing key, so a lost feed can't pass as a default value.
  EXPECT_TRUE(read.areas[1].feeds.at(key(25, 3)));
  EXPECT_TRUE(read.areas[7].quiet);
}

// Anything but the file as written is refused whole and changes nothing.
TEST(ToldState, RefusesWhatItDidNotWrite) {
  const char *damaged[] = {
      "",
      "etrail alerts 2\n",
      "etrail alerts 1\nfeed 100/7 live\n",                       // a feed before any area
      "etrail alerts 1\narea 1 A\nfeed 100/7 gone\n",             // neither live nor stopped
      "etrail alerts 1\narea 1 A\nfeed 40000/7 live\n",           // beyond 16 bits
      "etrail alerts 1\narea 1 A\nfeed 100 live\n",               // no node
      "etrail alerts 1\narea 1 A\nmail x\n",                      //
      "etrail alerts 1\narea 1 A\nmail 5 said\n",                 //
      "etrail alerts 1\narea 1 A\nloop 5\n",                      // a loop without systems
      "etrail alerts 1\narea one A\n",                            //
      "etrail alerts 1\narea 1 A\npending x\n",                   // pending inside an area
      "etrail alerts 1\narea 1 A\nquiet\n",                       // an unknown line
  };
  for (const char *text : damaged) {
    SCOPED_TRACE(text);
    ToldState state;
    // A fresh, filled state per case makes even a partly applied parse show in text().
    ASSERT_TRUE(state.parse(kFixture));
    EXPECT_FALSE(state.parse(text));
    EXPECT_EQ(state.text(), kFixture);
  }
}

}  // namespace
