// The export reader: what it takes, and every line it refuses, as a
// mailed export from a hostile system may hold anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/date.h"
#include "map/export_reader.h"
#include "tests/support/test_support.h"

namespace {

const std::string kHead = "etrail-export 1\nnode 2:100/7\nmade 2026-12-22\n";

struct Read {
  ReadOutcome outcome;
  Export e;
  std::vector<std::string> messages;
};

// The reader fills the export and the messages through references and returns only the outcome. A
// fresh Read for each call keeps messages of one case out of the next.
Read read(const std::string &text) {
  Read r;
  r.outcome = readExportText("x.txt", text, r.e, r.messages);
  return r;
}

// Ends each message with a line end, so comparing with a single expected line also proves that
// there was no second message. No messages give an empty text.
std::string joined(const std::vector<std::string> &v) {
  std::string all;
  for (const std::string &s : v) all += s + "\n";
  return all;
}

TEST(ExportReader, TakesTheExportOfEtrail) {
  const std::string text = etest::readFile(std::string(ETRAIL_SOURCE_DIR) + "/tests/data/export/node.txt");
  Read r = read(text);
  ASSERT_EQ(r.outcome, ReadOutcome::kWhole) << joined(r.messages);
  EXPECT_EQ(r.e.version, 2);
  ASSERT_TRUE(r.e.areas[0].hasRoot);
  EXPECT_EQ(r.e.areas[0].root.text(), "2:100/1");
  // A loop lists its systems in order and ends with the one it began with, so 100/7 stands both
  // first and last. A net may be negative, as in -1/5.
  ASSERT_EQ(r.e.areas[0].loops.size(), 1u);
  EXPECT_EQ(r.e.areas[0].loops[0].systems,
            (std::vector<std::uint32_t>{packNetNode(100, 7), packNetNode(-1, 5), packNetNode(100, 1), packNetNode(100, 7)}));
  EXPECT_EQ(isoDate(r.e.areas[0].loops[0].day), "2026-12-20");
  EXPECT_FALSE(r.e.areas[1].hasRoot);
  EXPECT_TRUE(r.e.areas[1].loops.empty());
}

// Version 1, without roots and loops, is read as before.
TEST(ExportReader, TakesTheFirstVersion) {
  const std::string text = etest::readFile(std::string(ETRAIL_SOURCE_DIR) + "/tests/data/export/node-v1.txt");
  Read r = read(text);
  ASSERT_EQ(r.outcome, ReadOutcome::kWhole) << joined(r.messages);
  EXPECT_EQ(r.e.node.text(), "2:100/7.1");
  EXPECT_EQ(isoDate(r.e.made), "2026-12-22");
  ASSERT_EQ(r.e.areas.size(), 2u);
  EXPECT_EQ(r.e.areas[0].tag, "ECHO.ONE");
  ASSERT_EQ(r.e.areas[0].links.size(), 3u);
  // The second link of the file has the negative net, which must keep its sign when net and node
  // are packed into one number.
  const ExportLink &negative = r.e.areas[0].links[1];
  EXPECT_EQ(negative.from, packNetNode(-1, 5));
  EXPECT_EQ(negative.to, packNetNode(100, 1));
  EXPECT_EQ(isoDate(negative.day), "2026-12-13");
  EXPECT_TRUE(r.e.areas[1].links.empty());
  // Fed a byte at a time, the same export.
  Export bytewise;
  std::vector<std::string> messages;
  bytewise.name = "x.txt";
  // The parser writes into bytewise and messages while it is fed, so both must outlive it.
  ExportParser parser(bytewise, messages);
  // Pieces of one byte split every line and word between calls, which shows that the parser
  // carries an unfinished line over to the next feed().
  for (char c : text) parser.feed(&c, 1);
  // Only finish() can tell that the text is over, and so whether the export was whole.
  EXPECT_EQ(parser.finish(), ReadOutcome::kWhole);
  EXPECT_EQ(bytewise.areas[0].links.size(), 3u);
  EXPECT_EQ(bytewise.areas[0].links[2].from, packNetNode(25, 3));
}

// Lines refused one by one: the export is still used without them.
TEST(ExportReader, RefusesEachBadLineByFileAndLine) {
  // A link with the right shape but an impossible date (30 February) gets another message than one
  // with the wrong shape (a month of one digit, two spaces, a point number). The long line is 5 +
  // 1000 = 1005 bytes, over the limit of 1000. loop and root are no statements in a version 1
  // export.
  const struct {
    std::string line;
    const char *why;
  } cases[] = {
      {"link 100/1 100/7 2026-02-30", "not a day YYYY-MM-DD"},
      {"link 100/1 100/7 0399-12-31", "not a day YYYY-MM-DD"},
      {"link 100/1 100/7 2026-1-22", "not a link SENDER RECEIVER YYYY-MM-DD"},
      {"link 100/1 100/7  2026-12-22", "not a link SENDER RECEIVER YYYY-MM-DD"},
      {"link 100/1 32768/7 2026-12-22", "not a link SENDER RECEIVER YYYY-MM-DD"},
      {"link 100/1 100/7 2026-12-22 x", "not a link SENDER RECEIVER YYYY-MM-DD"},
      {"link 100/1.1 100/7 2026-12-22", "not a link SENDER RECEIVER YYYY-MM-DD"},
      {"link 100/1 100/7 2026-12-22\x01", "a byte that is not printable ASCII"},
      {"link 100/1 100/7 2026-12-22\xC3\xA9", "a byte that is not printable ASCII"},
      {"node 2:100/8", "a second node line"},
      {"made 2026-12-23", "a second made line"},
      {"drop table", "not a statement of an export (node, made, area, link, end)"},
      {"loop 2026-12-22 1/1 1/2 1/1", "not a statement of an export (node, made, area, link, end)"},
      {"root 1/1", "not a statement of an export (node, made, area, link, end)"},
      {"link " + std::string(1000, '1'), "a line longer than 1000 bytes"},
      {"link 100/1 100/7 2026-12-23", "a link seen after the made day"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    Read r = read(kHead + "area A\nlink 1/1 1/2 2026-12-22\n" + c.line + "\nlink 1/3 1/2 2026-12-22\nend\n");
    EXPECT_EQ(r.outcome, ReadOutcome::kRefused);
    EXPECT_EQ(joined(r.messages), "x.txt:6: " + std::string(c.why) + "\n");
    ASSERT_FALSE(r.e.areas.empty());
    EXPECT_EQ(r.e.areas[0].links.size(), 2u) << "the lines around it are taken";
  }
}

// A link line good in itself is refused where it stands out of place,
// with a CR LF line end as with LF.
TEST(ExportReader, RefusesAGoodLinkLineOutOfPlace) {
  // taken counts the links kept in area A: none where the link comes before the area or after the
  // end line, and one in the CR LF case, where only the link after the end line is refused.
  const struct {
    std::string text;
    const char *messages;
    std::size_t taken;
  } cases[] = {
      {kHead + "link 1/1 1/2 2026-12-22\narea A\nend\n", "x.txt:4: a link before any area line\n", 0},
      {kHead + "area A\nend\nlink 1/1 1/2 2026-12-22\n", "x.txt:6: text after the end line\n", 0},
      {kHead + "area A\r\nlink 1/1 1/2 2026-12-22\r\nend\r\nlink 1/3 1/2 2026-12-22\r\n",
       "x.txt:7: text after the end line\n", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read(c.text);
    EXPECT_EQ(r.outcome, ReadOutcome::kRefused);
    EXPECT_EQ(joined(r.messages), c.messages);
    ASSERT_EQ(r.e.areas.size(), 1u);
    EXPECT_EQ(r.e.areas[0].links.size(), c.taken);
  }
}

// The lines of the second version, each refused on its own.
TEST(ExportReader, RefusesEachBadRootAndLoopLine) {
  // The area already has a root when these lines come, so "root 100/1" is refused as a second one.
  // The two malformed roots are refused for their form instead, which shows that the form is
  // looked at first. Unlike a link, a loop with an impossible day gets the same message as one of
  // the wrong shape.
  const struct {
    std::string line;
    const char *why;
  } cases[] = {
      {"root 2:100/1.5", "not a root [ZONE:]NET/NODE"},
      {"root 0:100/1", "not a root [ZONE:]NET/NODE"},
      {"root 100/1", "a second root line for the area"},
      {"loop 2026-12-22 1/1 1/2", "a loop must end with the system it begins with, another between"},
      {"loop 2026-12-22 1/1 1/1", "a loop names a system twice in a row"},
      {"loop 2026-12-22 1/1 1/2 1/3", "a loop must end with the system it begins with, another between"},
      {"loop 2026-12-22", "not a loop YYYY-MM-DD SYSTEM ... SYSTEM"},
      {"loop 2026-12-22 ", "not a loop YYYY-MM-DD SYSTEM ... SYSTEM"},
      {"loop 2026-12-22 1/1  1/2 1/1", "not a loop YYYY-MM-DD SYSTEM ... SYSTEM"},
      {"loop 2026-12-32 1/1 1/2 1/1", "not a loop YYYY-MM-DD SYSTEM ... SYSTEM"},
      {"loop 2026-12-23 1/1 1/2 1/1", "a loop seen after the made day"},
      {"drop table", "not a statement of an export (node, made, area, root, link, loop, end)"},
  };
  const std::string head = "etrail-export 2\nnode 2:100/7\nmade 2026-12-22 12:00:00 +0000\n";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    Read r = read(head + "area A\nroot 100/5\n" + c.line + "\nloop 2026-12-21 1/1 1/2 1/1\nend\n");
    EXPECT_EQ(r.outcome, ReadOutcome::kRefused);
    EXPECT_EQ(joined(r.messages), "x.txt:6: " + std::string(c.why) + "\n");
    ASSERT_EQ(r.e.areas.size(), 1u);
    EXPECT_EQ(r.e.areas[0].root.text(), "100/5");
    EXPECT_EQ(r.e.areas[0].loops.size(), 1u) << "the lines around it are taken";
  }
  // Without an area there is nothing to hang a loop or a root on; each is refused by itself, and
  // reading goes on to the next line.
  Read early = read(head + "loop 2026-12-21 1/1 1/2 1/1\nroot 1/1\narea A\nend\n");
  EXPECT_EQ(joined(early.messages), "x.txt:4: a loop before any area line\nx.txt:5: a root before any area line\n");
}

// A made line: a version 1 export's day alone, a version 2 export's day,
// time and offset from UTC; the day counts for its links, the moment, at
// UTC, tells which of two exports is later.
TEST(ExportReader, ReadsTheMadeLineOfEachVersion) {
  // utcSecondsOfDay counts from midnight UTC of 22 December and may fall outside that day.
  // 01:30:15 at +0200 is 5415 - 7200 = -1785, still the evening before in UTC; 23:59:59 at -0930
  // is 86399 + 34200 = 120599, well into the day after.
  const struct {
    int version;
    std::string made;
    const char *why;  // "": taken
    std::int64_t utcSecondsOfDay;
  } cases[] = {
      {1, "2026-12-22", "", 0},
      {1, "2026-12-22 12:00:00 +0000", "not a day YYYY-MM-DD", 0},
      {2, "2026-12-22 12:00:00 +0000", "", 12 * 3600},
      {2, "2026-12-22 01:30:15 +0200", "", -(30 * 60 - 15)},
      {2, "2026-12-22 23:59:59 -0930", "", 24 * 3600 - 1 + 9 * 3600 + 30 * 60},
      {2, "2026-12-22", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-12-22 24:00:00 +0000", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-12-22 12:60:00 +0000", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-12-22 12:00:00 0000", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-12-22 12:00:00 +0060", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-12-22 12:00:00 +0000 ", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-12-22T12:00:00 +0000", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
      {2, "2026-02-30 12:00:00 +0000", "not a day and time YYYY-MM-DD HH:MM:SS +HHMM", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.made);
    Read r = read("etrail-export " + std::to_string(c.version) + "\nnode 1/1\nmade " + c.made +
                  "\narea A\nlink 1/2 1/1 2026-12-22\nend\n");
    // A refused made line counts as none, so the area line that follows makes the whole export
    // unusable and a second message appears.
    if (*c.why) {
      EXPECT_EQ(joined(r.messages),
                "x.txt:3: " + std::string(c.why) + "\nx.txt: an area before the node and made lines: the export is not used\n");
      continue;
    }
    EXPECT_EQ(r.outcome, ReadOutcome::kWhole) << joined(r.messages);
    // The day is the one written, not the one in UTC: at 01:30:15 +0200 it is still the 22nd, and
    // so the link of the 22nd is taken.
    EXPECT_EQ(r.e.made, kDate(2026, 12, 22).dayNumber);
    EXPECT_EQ(r.e.madeAt, c.made);
    // The day number is widened before the multiplication, so that the product is worked out in 64
    // bits.
    EXPECT_EQ(r.e.madeMoment, static_cast<std::int64_t>(kDate(2026, 12, 22).dayNumber) * 86400 + c.utcSecondsOfDay);
  }
}

// Exports that cannot be used at all.
TEST(ExportReader, RefusesExportsThatCannotBeUsed) {
  // An unknown version is quoted with care: bytes that are not printable become question marks and
  // the text is cut to 20 characters. The escape, bell and \x9b bytes give three marks, "]0;owned"
  // eight characters, and nine of the thirty nines fit before the dots. An export cut short is
  // told in two ways, by a missing end line or by a last line without its line end.
  const struct {
    std::string text;
    const char *message;
  } cases[] = {
      {"", "x.txt: empty: the export is not used"},
      {"<html>\n",
       "x.txt: not an etrail export (the first line is not \"etrail-export 2\" or \"etrail-export 1\"): the export is not "
       "used"},
      {"etrail-export 3\nnode 1/1\nmade 2026-12-22\nend\n",
       "x.txt: version 3 is not known (this program reads versions 1 and 2): the export is not used"},
      {"etrail-export \x1b]0;owned\x07\x9b" + std::string(30, '9') + "\n",
       "x.txt: version ?]0;owned??999999999... is not known (this program reads versions 1 and 2): the export is not "
       "used"},
      {kHead + "area A\nlink 1/1 1/2 2026-12-22\n", "x.txt: no end line: the export was cut short: the export is not used"},
      {kHead + "area A\nlink 1/1 1/2 2026-12", "x.txt: the last line has no line end: the export was cut short: the export is not used"},
      {"etrail-export 1\nmade 2026-12-22\narea A\nend\n", "x.txt: an area before the node and made lines: the export is not used"},
      {"etrail-export 1\nnode 2:100/7\nend\n", "x.txt: no made line: the export is not used"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read(c.text);
    EXPECT_EQ(r.outcome, ReadOutcome::kUnusable);
    EXPECT_EQ(r.messages.back(), c.message);
    // Areas read before the fault was found are dropped too, as with the export that lacks only
    // its end line.
    EXPECT_TRUE(r.e.areas.empty());
  }
}

// The links of a refused area line go nowhere, not to the area before.
TEST(ExportReader, TheLinksOfARefusedAreaAreNotTaken) {
  // The bad tags hold a space, a byte outside ASCII, nothing at all, or 100 characters. The second
  // literal is split because \x84 would otherwise take the C after it as another hexadecimal
  // digit.
  for (const std::string &area : std::vector<std::string>{"area A B", "area \x84" "CHO", "area ", "area " + std::string(100, 'T')}) {
    SCOPED_TRACE(area);
    Read r = read(kHead + "area A\nlink 1/1 1/2 2026-12-22\n" + area + "\nlink 1/3 1/2 2026-12-22\narea C\n" +
                  "link 1/4 1/2 2026-12-22\nend\n");
    EXPECT_EQ(r.outcome, ReadOutcome::kRefused);
    // The link under the refused area is dropped silently: the one message speaks for it too.
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("x.txt:6: "), std::string::npos);
    EXPECT_NE(r.messages[0].find("the area's links are not taken"), std::string::npos) << r.messages[0];
    ASSERT_EQ(r.e.areas.size(), 2u);
    // Were link 1/3 put down to the area before, A would hold two.
    EXPECT_EQ(r.e.areas[0].links.size(), 1u);
    EXPECT_EQ(r.e.areas[1].tag, "C");
    EXPECT_EQ(r.e.areas[1].links.size(), 1u);
  }
}

TEST(ExportReader, BoundsTheLinesRefusedAndTheLineLength) {
  std::string many = kHead + "area A\n";
  // The <= makes one line more than the limit, the first number that must turn the export away.
  for (std::size_t i = 0; i <= kMaxRefusedLines; i++) many += "link x\n";
  Read r = read(many + "end\n");
  EXPECT_EQ(r.outcome, ReadOutcome::kUnusable);
  // Each of the kMaxRefusedLines + 1 bad lines has its message, and the one that gives up on the
  // export comes last.
  EXPECT_EQ(r.messages.size(), kMaxRefusedLines + 2);
  EXPECT_EQ(r.messages.back(), "x.txt: more than 1000 lines refused: the export is not used");
  // A line of a megabyte is not held: refused as one line, the count goes on.
  Read huge = read(kHead + "area A\n" + std::string(1 << 20, 'x') + "\nlink 1/1 1/2 2026-12-22\nend\n");
  EXPECT_EQ(huge.outcome, ReadOutcome::kRefused);
  EXPECT_EQ(joined(huge.messages), "x.txt:5: a line longer than 1000 bytes\n");
  EXPECT_EQ(huge.e.areas[0].links.size(), 1u);
  // CR LF line ends, as mail may make them, and blank lines are taken.
  Read crlf = read("etrail-export 1\r\nnode 100/7\r\nmade 2026-12-22\r\n\r\narea A\r\nlink 1/1 1/2 2026-12-22\r\nend\r\n");
  EXPECT_EQ(crlf.outcome, ReadOutcome::kWhole) << joined(crlf.messages);
  EXPECT_EQ(crlf.e.node.text(), "100/7");
}

}  // namespace
