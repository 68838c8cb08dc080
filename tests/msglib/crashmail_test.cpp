// A real tosser reads what sendMsg writes: crashmail exports the netmail
// into a type-2 packet, which the test decodes by that format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "msglib/message.h"
#include "msglib/sendmsg.h"
#include "tests/msglib/fixtures.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The shell's command -v exits with 0 just when crashmail is found on the PATH.
bool haveCrashmail() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

struct PackedMessage {
  unsigned origNode, destNode, origNet, destNet;
  std::string date, to, from, subject, text;
};

// The messages of a type-2 packet: a 58-byte header, then each message as
// the word 2, six words, a 20-byte date and four NUL-terminated strings;
// the word 0 ends the packet.
std::vector<PackedMessage> decodePacket(const std::string &b) {
  EXPECT_EQ(etest::packetWord(b, 18), 2u) << "packet type";
  std::vector<PackedMessage> out;
  std::size_t pos = 58;
  while (etest::packetWord(b, pos) == 2) {
    PackedMessage m;
    m.origNode = etest::packetWord(b, pos + 2);
    m.destNode = etest::packetWord(b, pos + 4);
    m.origNet = etest::packetWord(b, pos + 6);
    m.destNet = etest::packetWord(b, pos + 8);
    // The word 2 and the six words take 14 bytes, so the date starts at pos + 14 and the strings
    // at pos + 34.
    m.date = b.substr(pos + 14, 20);
    pos += 34;
    m.to = etest::packetString(b, pos);
    m.from = etest::packetString(b, pos);
    m.subject = etest::packetString(b, pos);
    m.text = etest::packetString(b, pos);
    out.push_back(m);
  }
  EXPECT_EQ(etest::packetWord(b, pos), 0u) << "packet end";
  return out;
}

// The value of a kludge line of text, up to its CR.
std::string kludge(const std::string &text, const std::string &name) {
  // Callers give name with its separator, as in "INTL " or "MSGID: ", so that the value starts
  // right behind it. From "\001FMPT 2\r" the name "FMPT " gives "2". A line without a CR gives the
  // rest of the text, because substr cuts an oversized count.
  std::size_t at = text.find("\001" + name);
  if (at == std::string::npos) return "";
  at += 1 + name.size();
  return text.substr(at, text.find('\r', at) - at);
}

// The search covers the whole tree below dir, so the test does not depend on which of the
// configured directories crashmail leaves its packet in.
std::vector<std::string> packetsUnder(const std::string &dir) {
  std::vector<std::string> found;
  for (const auto &e : fs::recursive_directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".out" || ext == ".pkt")) found.push_back(e.path().string());
  }
  return found;
}

// A crashmail configuration that keeps its files below root. The netmail area is the directory
// sendMsg writes to, and the single route sends every destination to 1:100/5 from 2:463/7.
std::string prefs(const etest::TempDir &root) {
  const std::string r = root.path();
  return "SYSOP \"Test Sysop\"\n"
         "LOGFILE \"" +
         r +
         "/crashmail.log\"\n"
         "LOGLEVEL 6\n"
         "DUPEFILE \"" +
         r +
         "/dupes\" 200\n"
         "DEFAULTZONE 2\n"
         "INBOUND \"" +
         r +
         "/inbound\"\n"
         "OUTBOUND \"" +
         r +
         "/outbound\"\n"
         "TEMPDIR \"" +
         r +
         "/temp\"\n"
         "CREATEPKTDIR \"" +
         r +
         "/temp\"\n"
         "PACKETDIR \"" +
         r +
         "/packets\"\n"
         "STATSFILE \"" +
         r +
         "/stats\"\n"
         "AKA 2:463/7\n"
         "NODE 1:100/5 \"\" \"\"\n"
         "ROUTE \"*:*/*.*\" \"1:100/5\" 2:463/7\n"
         "MSG_HIGHWATER\n"
         "NETMAIL \"NETMAIL\" 2:463/7 MSG \"" +
         r + "/netmail\"\n";
}

TEST(Crashmail, ExportsANetmailThatSendMsgWrote) {
  if (!haveCrashmail()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  etest::TempDir root;
  for (const char *d : {"netmail", "inbound", "outbound", "temp", "packets"}) fs::create_directory(root / d);
  // Message 1 is already marked sent, so crashmail has nothing to export from it. It also takes
  // the first number, which is why sendMsg is expected to write 2.msg and the packet to hold one
  // message.
  fixture::MsgHeader highWater;
  highWater.attr = kAttrSent;
  fixture::writeMessage(root / "netmail/1.msg", highWater, std::string(1, '\0'));
  etest::writeFile(root / "crashmail.prefs", prefs(root));

  Addr orig, dest;
  orig.set("2:463/7.2");
  dest.set("1:100/5.3");
  const std::string body = "Hello there\rSecond line\r";
  fido___msgidstate((root / "msgid.seq").c_str());
  char *path = sendMsg((root / "netmail").c_str(), "Alice Sender", "Bob Receiver", orig, dest, "Crashmail test",
                       kAttrLocal | kAttrPrivate, 0, body.c_str(), "ETRAIL", nullptr);
  ASSERT_NE(path, nullptr);
  const std::string posted = path;
  EXPECT_EQ(posted, root / "netmail/2.msg");

  std::string command =
      "crashmail SETTINGS \"" + (root / "crashmail.prefs") + "\" SCAN >\"" + (root / "console.txt") + "\" 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << etest::readFile(root / "console.txt");

  std::vector<std::string> packets = packetsUnder(root.path());
  std::string listing;
  for (const std::string &p : packets) listing += p + "\n";
  // On a failure the paths found and crashmail's own log are printed, since both vanish with the
  // temporary directory.
  ASSERT_EQ(packets.size(), 1u) << listing << etest::readFile(root / "crashmail.log");
  std::string packet = etest::readFile(packets[0]);
  std::vector<PackedMessage> messages = decodePacket(packet);
  ASSERT_EQ(messages.size(), 1u);
  const PackedMessage &m = messages[0];
  EXPECT_EQ(m.to, "Bob Receiver");
  EXPECT_EQ(m.from, "Alice Sender");
  EXPECT_EQ(m.subject, "Crashmail test");
  // The words of a packed message carry net and node alone: 2:463/7.2 shows up as 463 and 7. Zones
  // and points are checked further down, from the packet header and the kludges.
  EXPECT_EQ(m.origNet, 463u);
  EXPECT_EQ(m.origNode, 7u);
  EXPECT_EQ(m.destNet, 100u);
  EXPECT_EQ(m.destNode, 5u);
  EXPECT_EQ(etest::packetWord(packet, 34), 2u) << "packet origin zone";
  EXPECT_EQ(etest::packetWord(packet, 36), 1u) << "packet destination zone";

  unsigned dz = 0, dn = 0, df = 0, oz = 0, on = 0, of = 0;
  // INTL names the destination first and then the origin, both without a point. TOPT and FMPT
  // supply the points, so "1:100/5" and "3" join to "1:100/5.3".
  ASSERT_EQ(std::sscanf(kludge(m.text, "INTL ").c_str(), "%u:%u/%u %u:%u/%u", &dz, &dn, &df, &oz, &on, &of), 6);
  std::string destination =
      std::to_string(dz) + ":" + std::to_string(dn) + "/" + std::to_string(df) + "." + kludge(m.text, "TOPT ");
  std::string origin =
      std::to_string(oz) + ":" + std::to_string(on) + "/" + std::to_string(of) + "." + kludge(m.text, "FMPT ");
  EXPECT_EQ(destination, "1:100/5.3");
  EXPECT_EQ(origin, "2:463/7.2");
  // Ten characters cover the address and the space behind it; the serial part that follows is not
  // compared.
  EXPECT_EQ(kludge(m.text, "MSGID: ").substr(0, 10), "2:463/7.2 ");
  EXPECT_EQ(kludge(m.text, "PID: "), "ETRAIL");
  // The CR in front of body shows that the text starts on a line of its own, behind the kludge
  // lines.
  EXPECT_NE(m.text.find("\r" + body), std::string::npos) << m.text;

  // crashmail marks what it exported as sent, in the header's attribute word.
  Addr d, o, intl;
  std::uint16_t attr = 0, xflags = 0;
  std::int32_t status = 0;
  // The file is read again through messageInfo because crashmail changed it on disk. Just the sent
  // bit is tested, so the other attribute bits may have any value.
  ASSERT_EQ(messageInfo(posted.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, d, o, intl, attr, xflags,
                        status),
            0);
  EXPECT_EQ(attr & kAttrSent, kAttrSent);
}

}  // namespace
