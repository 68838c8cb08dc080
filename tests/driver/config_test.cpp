/*
 * Feeds configuration texts from memory to the reader and compares the settings, the areas, the
 * log and the exact text on standard error with what each line should give. The fixture holds one
 * run, and read() applies a text to it and returns the complaints. Reading twice without
 * freshRun() builds on the earlier result, which some tests use on purpose, while the table tests
 * start each case with a new run. The log tests destroy the run before they read its file.
 */
#include "driver/config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linkdb/bundle.h"
#include "tests/support/file_systems.h"
#include "tests/support/test_support.h"

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  // Reads text as the configuration into the run; returns what went to
  // standard error.
  std::string read(const std::string &text) {
    etest::MemoryFile config(text);
    ::testing::internal::CaptureStderr();
    // The whole run is passed, not just its settings and areas, because a Log line also sets the
    // run's logFile.
    readConfig(config, *run);
    // This also ends the capture. Only one capture of standard error can be active at a time, so
    // it must end before the next read() starts another.
    return ::testing::internal::GetCapturedStderr();
  }
  // A run as the driver makes it, before the configuration is read.
  void freshRun() { run.reset(new ::Run(platform::systemFileSystem())); }

  // Made with the fixture, so a test that reads a single text needs no freshRun().
  std::unique_ptr<::Run> run{new ::Run(platform::systemFileSystem())};
};

TEST_F(ConfigTest, WorkedExampleFillsEverySetting) {
  EXPECT_EQ(read("Address 450/77\nPktPath C:\\FIDO\\IN\nKillPkt Yes\nShift 4\n"
                 "Area 1 MY.ECHO 60\nArea 2 OTHER.ECHO 30 450/1\n"),
            "");
  const RunSettings &s = run->settings;
  EXPECT_EQ(s.defaultRoot.net, 450);
  EXPECT_EQ(s.defaultRoot.node, 77);
  EXPECT_EQ(s.packetDir, "C:\\FIDO\\IN");
  EXPECT_EQ(s.killPackets, 1);
  EXPECT_EQ(s.shift, 4);
  // No Files and no Log line was given, so closeAfterLoad and logFile keep the values of a new
  // run.
  EXPECT_EQ(s.closeAfterLoad, 0);
  EXPECT_EQ(run->logFile, nullptr);
  const tArray<Area> &areas = run->areas;
  ASSERT_EQ(areas.count, 2);
  EXPECT_EQ(areas[0]->number, 1);
  EXPECT_EQ(areas[0]->tag, "MY.ECHO");
  EXPECT_EQ(areas[0]->keepDays, 60);
  // An area line without a root leaves it empty; the Address is not copied into the area at this
  // point.
  EXPECT_FALSE(areas[0]->root.has_value());
  EXPECT_EQ(areas[1]->number, 2);
  ASSERT_TRUE(areas[1]->root.has_value());
  EXPECT_EQ(areas[1]->root->net, 450);
  EXPECT_EQ(areas[1]->root->node, 1);
  // Reading the configuration only describes the areas: no database is opened, no link loaded and
  // nothing counted yet.
  EXPECT_EQ(areas[1]->dbFile, nullptr);
  EXPECT_TRUE(areas[1]->links.empty());
  EXPECT_EQ(areas[1]->newCount, 0);
  EXPECT_EQ(areas[1]->deletedCount, 0);
}

struct MessageCase {
  const char *line;
  const char *stderrText;
};

TEST_F(ConfigTest, BadLinesAreReportedWithTheirText) {
  // The text is echoed after some tidying: blanks at both ends and the carriage return go, and a
  // tab becomes one space, so blank, tab, blank gives the three spaces in Bogus   value. Address
  // and area complaints leave out the keyword. A root that begins like an address but is
  // incomplete, such as 450, spoils the whole area line, whereas a plain word there does not, as
  // AreaLineForms shows.
  const MessageCase cases[] = {
      {"Files Yes", "Incorrect line: Files Yes\n"},
      {"Shift", "Incorrect line: Shift\n"},
      {"Log   ", "Incorrect line: Log\n"},
      {"PktPath", "Incorrect line: PktPath\n"},
      {"KillPkt", "Incorrect line: KillPkt\n"},
      {"  Bogus \t value\r", "Incorrect line: Bogus   value\n"},
      {"Address 0:450/77", "Invalid address 0:450/77\n"},
      {"Address 32768:450/77", "Invalid address 32768:450/77\n"},
      {"Address 2:450", "Invalid address 2:450\n"},
      {"Address 2:x/77", "Invalid address 2:x/77\n"},
      {"Address 450 /77", "Invalid address 450 /77\n"},
      {"Address   x", "Invalid address x\n"},
      {"Area 10 ECHO 30 450", "Incorrect area line: 10 ECHO 30 450\n"},
      {"Area 10 ECHO", "Incorrect area line: 10 ECHO\n"},
      {"Area ECHO 10 30", "Incorrect area line: ECHO 10 30\n"},
      {"Area 10 ECHO 30 450/", "Incorrect area line: 10 ECHO 30 450/\n"},
      {"Area 10 ECHO 30 0:450/77", "Incorrect area line: 10 ECHO 30 0:450/77\n"},
  };
  for (const MessageCase &c : cases) {
    // With the run of the case before, a value changed by one line could be blamed on another.
    freshRun();
    EXPECT_EQ(read(std::string(c.line) + "\n"), c.stderrText) << c.line;
    // A refused line must leave no trace: no area half made, and each setting compared here still
    // at its default, such as a Shift of 3.
    EXPECT_EQ(run->areas.count, 0) << c.line;
    EXPECT_EQ(run->settings.defaultRoot.net, 0) << c.line;
    EXPECT_EQ(run->settings.closeAfterLoad, 0) << c.line;
    EXPECT_EQ(run->settings.shift, 3) << c.line;
    EXPECT_EQ(run->settings.packetDir, "") << c.line;
  }
}

TEST_F(ConfigTest, CommentsBlanksAndTabsAndCase) {
  // Comments may be indented and start with a semicolon or #. Keywords and Yes are matched in any
  // letter case, tabs separate as blanks do, and a path keeps the blank inside it.
  EXPECT_EQ(read("; comment\n   # another\n\n \t \nfiles\nSHIFT\t5\npktpath  /var/in box\nkillpkt yes\n"
                 "address\t100/1\narea\t7\tTAB.ECHO\t9\n"),
            "");
  const RunSettings &s = run->settings;
  EXPECT_EQ(s.closeAfterLoad, 1);
  EXPECT_EQ(s.shift, 5);
  EXPECT_EQ(s.packetDir, "/var/in box");
  EXPECT_EQ(s.killPackets, 1);
  EXPECT_EQ(s.defaultRoot.net, 100);
  ASSERT_EQ(run->areas.count, 1);
  EXPECT_EQ(run->areas[0]->tag, "TAB.ECHO");
  EXPECT_EQ(run->areas[0]->keepDays, 9);
}

// Only widths from 1 to 16 are taken; 0, negative numbers, 17 and text without a leading number
// leave the 3. Digits are read up to the first other character, so 4x gives 4. The number is cut
// to 32 bits before the range is tested: 4294967297 is 2^32 + 1 and therefore counts as 1.
TEST_F(ConfigTest, ShiftKeepsItsValueUnlessAtLeastOne) {
  const struct {
    const char *value;
    int width;
  } cases[] = {{"0", 3},  {"-2", 3}, {"abc", 3}, {"4x", 4}, {"  7", 7}, {"4294967297", 1}, {"+2", 2},
               {"16", 16}, {"17", 3}, {"2147483647", 3}};
  for (const auto &c : cases) {
    freshRun();
    read(std::string("Shift ") + c.value + "\n");
    EXPECT_EQ(run->settings.shift, c.width) << c.value;
  }
}

TEST_F(ConfigTest, LaterStatementsOverwriteEarlierOnes) {
  // The last valid value wins. KillPkt maybe is neither Yes nor No, so it does not undo the Yes
  // before it.
  read("KillPkt Yes\nKillPkt maybe\nAddress 1/2\nAddress 3/4\nPktPath a\nPktPath b\n");
  EXPECT_EQ(run->settings.killPackets, 1);
  EXPECT_EQ(run->settings.defaultRoot.net, 3);
  EXPECT_EQ(run->settings.defaultRoot.node, 4);
  EXPECT_EQ(run->settings.packetDir, "b");
  // Read into the same run, so this No has to overwrite the Yes left by the first text.
  read("KillPkt NO\n");
  EXPECT_EQ(run->settings.killPackets, 0);
}

// Net and node as before, and the 4D forms that mailers and tossers write;
// the zone is the node's unless a Zone line names another.
TEST_F(ConfigTest, AddressForms) {
  const struct {
    const char *lines;
    int zone, net, node;
  } cases[] = {
      {"Address 450/77.1", 0, 450, 77},
      {"Address 450/ 77", 0, 450, 77},
      {"Address -3/-1", 0, -3, -1},
      {"Address 5020/1017 trailing", 0, 5020, 1017},
      {"Address 2:463/100", 2, 463, 100},
      {"Address 2:463/100.5", 2, 463, 100},
      {"Address 2:463/100@fidonet", 2, 463, 100},
      {"Address 2:463/100\nZone 3", 3, 463, 100},
      {"Zone 3\nAddress 2:463/100", 3, 463, 100},
      {"Address 2:463/100\nAddress 463/7", 0, 463, 7},
  };
  for (const auto &c : cases) {
    freshRun();
    etest::MemoryFile config(std::string(c.lines) + "\n");
    // Called directly, not through read(), because the test also looks at the ConfigReading it
    // returns.
    ConfigReading reading = readConfigFile(config, run->settings, run->areas);
    // None of these forms leaves a step in the reading, not even those where a point, a domain or
    // trailing text is dropped.
    EXPECT_EQ(reading.steps.size(), 0u) << c.lines;
    EXPECT_EQ(reading.zone, c.zone) << c.lines;
    EXPECT_EQ(run->settings.defaultRoot.zone, c.zone) << c.lines;
    EXPECT_EQ(run->settings.defaultRoot.net, c.net) << c.lines;
    EXPECT_EQ(run->settings.defaultRoot.node, c.node) << c.lines;
  }
}

TEST_F(ConfigTest, AreaLineForms) {
  EXPECT_EQ(read("Area 10 ECHO 30 text\nArea -3 NEG.ECHO -1\nArea 5 SAME 1\nArea 6 SAME 2 100/ 1\n"
                 "Area 2 ETR.LONG 60 2:5020/1\nArea 3 ETR.P 60 1:5020/2.4@fidonet\n"),
            "");
  const tArray<Area> &areas = run->areas;
  ASSERT_EQ(areas.count, 6);
  // The two roots with a zone: area 4 has 2:5020/1 and area 5 has 1:5020/2, so the node is i - 3,
  // and the point and domain of the second are dropped.
  for (int i : {4, 5}) {
    ASSERT_TRUE(areas[i]->root.has_value());
    EXPECT_EQ(areas[i]->root->zone, i == 4 ? 2 : 1);
    EXPECT_EQ(areas[i]->root->net, 5020);
    EXPECT_EQ(areas[i]->root->node, i - 3);
  }
  // The word text in the place of the root is passed over without a complaint, and the area is
  // kept without a root.
  EXPECT_FALSE(areas[0]->root.has_value());
  EXPECT_EQ(areas[1]->number, -3);
  EXPECT_EQ(areas[1]->keepDays, -1);
  // Two areas may have the same tag; the reader keeps both as separate entries and does not merge
  // them.
  EXPECT_EQ(areas[2]->tag, "SAME");
  // A blank after the slash is allowed, so 100/ 1 is read as 100/1. A blank before it is not, as
  // the Address 450 /77 among the bad lines shows.
  ASSERT_TRUE(areas[3]->root.has_value());
  EXPECT_EQ(areas[3]->root->net, 100);
  EXPECT_EQ(areas[3]->root->node, 1);
  EXPECT_EQ(areas[3]->root->zone, 0);
}

TEST_F(ConfigTest, TagOfNinetyNineCharactersIsTheLongest) {
  std::string tag99(99, 'T'), tag100(100, 'T');
  EXPECT_EQ(read("Area 1 " + tag99 + " 5\n"), "");
  ASSERT_EQ(run->areas.count, 1);
  EXPECT_EQ(run->areas[0]->tag, tag99);
  // A tag one character too long makes the line incorrect; it is not shortened to fit. The count
  // stays at 1, the area of the first text.
  EXPECT_EQ(read("Area 2 " + tag100 + " 5\n"), "Incorrect area line: 2 " + tag100 + " 5\n");
  EXPECT_EQ(run->areas.count, 1);
}

TEST_F(ConfigTest, SemicolonAfterAValueBelongsToIt) {
  // A semicolon starts a comment only at the beginning of a line, so a path may contain one.
  read("PktPath C:\\IN ; inbound\n");
  EXPECT_EQ(run->settings.packetDir, "C:\\IN ; inbound");
}

TEST_F(ConfigTest, LongLineIsReadInPiecesOf1023) {
  // The first piece is an incorrect line; the second is a valid area line.
  std::string first = "X" + std::string(1022, 'a');
  // The first part has exactly 1023 characters, so the cut falls right before Area. These 14 + 463
  // = 477 characters bring the line to 1500, and the blanks at the end do no harm.
  std::string second = "Area 4 PIECE 3" + std::string(463, ' ');
  EXPECT_EQ(read(first + second + "\n"), "Incorrect line: " + first + "\n");
  ASSERT_EQ(run->areas.count, 1);
  EXPECT_EQ(run->areas[0]->tag, "PIECE");
}

TEST_F(ConfigTest, CarriageReturnsDroppedAndControlZEndsTheFile) {
  // A carriage return is dropped even inside a tag, so A, return, .B becomes A.B. The literal is
  // split after \x1A because the A of Area is a hexadecimal digit and would otherwise be taken
  // into the escape.
  EXPECT_EQ(read("Area 1 A\r.B 5\r\nArea 2 C 5\n\x1A"
                 "Area 3 D 5\n"),
            "");
  ASSERT_EQ(run->areas.count, 2);
  EXPECT_EQ(run->areas[0]->tag, "A.B");
}

TEST_F(ConfigTest, LastLineWithoutLineEndCounts) {
  // The end of the file closes the line, so the area is not lost.
  read("Area 1 LAST 5");
  EXPECT_EQ(run->areas.count, 1);
}

TEST_F(ConfigTest, FirstLogWhoseFileOpensCounts) {
  etest::TempDir dir;
  std::string good = dir / "etrail.log", other = dir / "other.log";
  std::string missing = dir / "missing" + "/x.log";
  // A Log that fails to open is reported and leaves the place free for the next one. Once a log is
  // open, a further Log line is passed over in silence and its file is not even created.
  EXPECT_EQ(read("Log " + missing + "\nLog " + good + "\nLog " + other + "\n"),
            "Can not open log file " + missing + "\n");
  ASSERT_NE(run->logFile, nullptr);
  *run->logFile << "entry\n";
  // Destroying the run closes the log, so that the whole text is in the file before it is read.
  run.reset();
  std::string text = etest::readFile(good), start = etest::textMode("\n\xFE"), end = etest::textMode("entry\n");
  // Only the beginning and the end are compared, as the start entry goes on with text that is not
  // fixed in this test.
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_FALSE(etest::fileExists(other));
}

}  // namespace

namespace {

TEST_F(ConfigTest, InboundAndCharsetTakeTheirValuesAndKeepTheDefaultsOtherwise) {
  // The two keywords treat an unknown value differently: Inbound maybe keeps the earlier value
  // without a word, while Charset latin1 keeps it and is reported as an incorrect line.
  const struct {
    const char *text;
    int inbound;
    Charset charset;
    const char *stderrText;
  } cases[] = {
      {"", 0, Charset::kCp437, ""},
      {"Inbound Yes\n", 1, Charset::kCp437, ""},
      {"inbound yes\nInbound no\n", 0, Charset::kCp437, ""},
      {"Inbound Yes\nInbound maybe\n", 1, Charset::kCp437, ""},
      {"Inbound\n", 0, Charset::kCp437, "Incorrect line: Inbound\n"},
      {"Charset UTF-8\n", 0, Charset::kUtf8, ""},
      {"charset utf8\n", 0, Charset::kUtf8, ""},
      {"Charset ASCII\nCharset cp437\n", 0, Charset::kCp437, ""},
      {"Charset Ascii\n", 0, Charset::kAscii, ""},
      {"Charset UTF-8\nCHARSET latin1\n", 0, Charset::kUtf8, "Incorrect line: CHARSET latin1\n"},
  };
  for (const auto &c : cases) {
    freshRun();
    EXPECT_EQ(read(c.text), c.stderrText) << c.text;
    EXPECT_EQ(run->settings.inbound, c.inbound) << c.text;
    EXPECT_EQ(run->settings.charset, c.charset) << c.text;
  }
}

TEST_F(ConfigTest, GraphLoopsAndBundlesAreYesOrNoEachOnItsOwn) {
  const struct {
    const char *text;
    int graph, loops, bundles;
    const char *stderrText;
  } cases[] = {
      {"", 0, 0, 0, ""},
      {"Graph Yes\n", 1, 0, 0, ""},
      {"loops YES\n", 0, 1, 0, ""},
      {"Graph Yes\nLoops Yes\nGraph no\n", 0, 1, 0, ""},
      {"Graph Yes\nGraph maybe\nLoops  \t No\n", 1, 0, 0, ""},
      {"Graph\n", 0, 0, 0, "Incorrect line: Graph\n"},
      {"Loops\n", 0, 0, 0, "Incorrect line: Loops\n"},
      {"Graphs Yes\n", 0, 0, 0, "Incorrect line: Graphs Yes\n"},
      {"Bundles Yes\nBundles maybe\n", 0, 0, 1, ""},
      {"bundles yes\nBUNDLES NO\n", 0, 0, 0, ""},
      {"Bundles\n", 0, 0, 0, "Incorrect line: Bundles\n"},
  };
  for (const auto &c : cases) {
    freshRun();
    // Read once and kept, because reading the text again would apply it to the run a second time.
    std::string said = read(c.text);
    // A build that reads no bundle says so, and reads packet files alone.
    if (c.bundles && !Bundle::supported()) {
      // What counts is the value at the end of the text, not each line: Yes followed by No gives
      // no message. Where Yes remains, the build without bundles reports it once and turns the
      // setting off.
      EXPECT_EQ(said, std::string(c.stderrText) + "bundles are not supported by this build\n") << c.text;
      EXPECT_FALSE(run->settings.bundles) << c.text;
    } else {
      EXPECT_EQ(said, c.stderrText) << c.text;
      EXPECT_EQ(run->settings.bundles, c.bundles) << c.text;
    }
    EXPECT_EQ(run->settings.graph, c.graph) << c.text;
    EXPECT_EQ(run->settings.loops, c.loops) << c.text;
  }
}

// The log's start entry is written once the whole configuration is read,
// in the charset it names, wherever the Charset line stands.
TEST_F(ConfigTest, LogIsWrittenInTheConfiguredCharset) {
  // The mark 0xFE, and a tag of C cedilla (0x80) and a vertical bar (0xB3).
  const struct {
    const char *charsetLine;
    std::string mark, tag;
  } cases[] = {{"", "\xFE", "\x80\xB3"},
               {"Charset UTF-8\n", "\xE2\x96\xA0", "\xC3\x87\xE2\x94\x82"},
               {"Charset ASCII\n", "?", "?|"}};
  for (const auto &c : cases) {
    // A directory for each case, so that the log begins with this run's start entry.
    etest::TempDir dir;
    std::string log = dir / "etrail.log";
    // Needed before read(), which uses the run: the reset at the end of the case before has left
    // none.
    freshRun();
    // The Log line comes first on purpose. If the start entry were written as soon as the log
    // opens, its mark would still be in the default charset.
    read("Log " + log + "\n" + c.charsetLine);
    ASSERT_NE(run->logFile, nullptr);
    *run->logFile << "Deb7: Message in area: \x80\xB3\n";
    run.reset();
    std::string text = etest::readFile(log);
    EXPECT_EQ(text.substr(0, etest::textMode("\n").size() + c.mark.size()), etest::textMode("\n") + c.mark)
        << c.charsetLine;
    // The expected text gives the length to compare, since the tag's size depends on the charset:
    // two bytes in CP437 and ASCII, five in UTF-8.
    EXPECT_EQ(text.substr(text.size() - etest::textMode("area: " + c.tag + "\n").size()),
              etest::textMode("area: " + c.tag + "\n"))
        << c.charsetLine;
  }
}

}  // namespace
