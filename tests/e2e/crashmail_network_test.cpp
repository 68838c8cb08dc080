// A small network of Debian crashmail systems in a scratch directory: mail
// posted at several of them is tossed from outbound to inbound until it has
// spread, and etrail at the node 2:100/7 is fed both ways README's "Feeding
// etrail" gives: the packets crashmail writes for a dummy link 2:100/999,
// and the node's inbound read before crashmail tosses it (Inbound Yes).
//
//            2:25/3
//              |
//            2:100/1                       the uplink
//              |
//            2:100/7  --  2:100/999        the node, and its dummy link
//     +---------+---------+
//  2:100/12  2:100/20  2:100/7.1           two downlinks and a point
//               |
//            2:100/21
//
// Every system carries ECHO.ONE and ECHO.TWO and exports both to all its
// links; the areas are passthrough (no message base). Skipped when crashmail
// is not installed (scripts/install-deps.sh installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/node_dir.h"
#include "tests/support/cp437.h"

namespace {

namespace fs = std::filesystem;

using etest::linkBytes;
using etest::NodeDir;

bool haveCrashmail() {
  return std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") == 0;
}

// scripts/valgrind-e2e.sh follows every process the tests start, and
// crashmail's own memory errors would count as etrail's.
bool underValgrind() {
  const char *preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload");
}

const char *const kAreas[] = {"ECHO.ONE", "ECHO.TWO"};

struct System {
  const char *name;  // its directory
  const char *address;
  std::vector<const char *> links;  // its NODE lines; it exports both areas to each
};

const System kSystems[] = {
    {"far", "2:25/3", {"2:100/1"}},
    {"uplink", "2:100/1", {"2:100/7", "2:25/3"}},
    {"node", "2:100/7", {"2:100/1", "2:100/12", "2:100/20", "2:100/7.1"}},
    {"down12", "2:100/12", {"2:100/7"}},
    {"down20", "2:100/20", {"2:100/7", "2:100/21"}},
    {"down21", "2:100/21", {"2:100/20"}},
    {"point", "2:100/7.1", {"2:100/7"}},
};

// The posts: system, area. crashwrite is given NOMSGID: its MSGID serial is
// the second of the post, so two posts of one system within a second would
// be dupes of each other.
const struct {
  const char *system;
  const char *area;
} kPosts[] = {
    {"uplink", "ECHO.ONE"}, {"far", "ECHO.ONE"},    {"far", "ECHO.TWO"},
    {"down12", "ECHO.ONE"}, {"down20", "ECHO.TWO"}, {"down21", "ECHO.ONE"},
    {"point", "ECHO.ONE"},  {"point", "ECHO.TWO"},  {"node", "ECHO.ONE"},
};

std::string inQuotes(const std::string &s) { return "'" + s + "'"; }

unsigned wordAt(const std::string &b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("packet ends early");
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::string cString(const std::string &b, std::size_t &pos) {
  std::size_t end = b.find('\0', pos);
  if (end == std::string::npos) throw std::runtime_error("unterminated string in packet");
  std::string s = b.substr(pos, end - pos);
  pos = end + 1;
  return s;
}

// Area tag to the PATH of each of its messages in a type-2 packet: the
// systems of all its PATH lines, joined by one blank ("" without a PATH).
using Paths = std::map<std::string, std::vector<std::string>>;

void addPaths(const std::string &packet, Paths &paths) {
  std::size_t pos = 58;
  while (wordAt(packet, pos) == 2) {
    pos += 14;
    std::string text;
    for (int i = 0; i < 5; i++) text = cString(packet, pos);
    if (text.compare(0, 5, "AREA:") != 0) throw std::runtime_error("a message without AREA: " + text);
    std::string tag = text.substr(5, text.find('\r') - 5), path;
    for (std::size_t at = text.find("\r\x01PATH:"); at != std::string::npos; at = text.find("\r\x01PATH:", at + 1)) {
      std::size_t begin = text.find_first_not_of(' ', at + 7), end = text.find('\r', at + 1);
      if (begin < end) path += (path.empty() ? "" : " ") + text.substr(begin, end - begin);
    }
    paths[tag].push_back(path);
  }
}

// Whether a SEEN-BY line of the packet names 100/999 (as "100/999" or as
// "999" after another node of net 100).
bool seenByNamesTheDummy(const std::string &packet) {
  for (std::size_t at = packet.find("\rSEEN-BY:"); at != std::string::npos; at = packet.find("\rSEEN-BY:", at + 1)) {
    std::string line = " " + packet.substr(at + 9, packet.find('\r', at + 1) - at - 9) + " ";
    if (line.find(" 999 ") != std::string::npos || line.find("/999 ") != std::string::npos) return true;
  }
  return false;
}

// The files a flow file names, without their "^" (delete when sent) or "#"
// (truncate when sent) marks.
std::vector<std::string> flowNames(const std::string &lines) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    std::string name = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? lines.size() : end + 1;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty() && (name[0] == '^' || name[0] == '#' || name[0] == '~')) name.erase(0, 1);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::vector<fs::path> filesIn(const fs::path &dir, const std::string &extension = "") {
  std::vector<fs::path> found;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file() && (extension.empty() || e.path().extension() == extension)) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

// The network, its posts spread, and the four etrails fed at the node.
struct Simulation {
  etest::TempDir root;
  // Where the node's crashmail puts the dummy link's packets.
  std::string dummyDir = root / "etrail-pkt";
  // PktPath of the dummy feed's etrail, and of its copy read as inbound.
  std::string dummyCopy = root / "etrail-pkt-copy";
  NodeDir downlink, downlinkAsInbound, inbound, inboundPlain;

  Paths dummyPaths, inboundPaths;
  int nodeTosses = 0;
  std::vector<std::string> problems;  // what went wrong along the way
  int serial = 0;                     // names of delivered packets

  std::string dir(const std::string &system) const { return root / system; }

  void run(const std::string &system, const std::string &args) {
    std::string console = dir(system) + "/console.txt";
    std::string command = "crashmail SETTINGS " + inQuotes(dir(system) + "/crashmail.prefs") + " " + args + " >>" +
                          inQuotes(console) + " 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error(system + ": crashmail " + args + " failed:\n" + etest::readFile(console));
  }

  std::string prefs(const System &s) const {
    const std::string d = dir(s.name);
    const bool node = std::string(s.name) == "node";
    std::string p = "SYSOP \"Sysop of " + std::string(s.address) + "\"\n";
    p += "LOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 3\n";
    p += "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE BAD\n";
    p += "DEFAULTZONE 2\n";
    for (const char *k : {"INBOUND in", "OUTBOUND out", "TEMPDIR tmp", "CREATEPKTDIR create", "PACKETDIR packets"}) {
      std::string kw = k;
      p += kw.substr(0, kw.find(' ')) + " \"" + d + "/" + kw.substr(kw.find(' ') + 1) + "\"\n";
    }
    p += "STATSFILE \"" + d + "/stats\"\n";
    // README's dummy link: its packets, one file each, into etrail's PktPath.
    if (node)
      p += "PACKER \"ETRAIL\" \"mv %f $(mktemp -p " + dummyDir + " --suffix=.pkt XXXXXXXX)\" \"false\" \"ETRAIL\"\n";
    p += "AKA " + std::string(s.address) + "\n";
    // Keeps the dummy link out of the SEEN-BY lines that the network sees.
    if (node) p += "REMNODE 100/999\n";
    for (const char *link : s.links) p += "NODE " + std::string(link) + " \"\" \"\"\n";
    if (node) p += "NODE 2:100/999 \"ETRAIL\" \"\" HOLD\n";
    p += "AREA \"BAD\" " + std::string(s.address) + " MSG \"" + d + "/bad\"\n";
    for (const char *area : kAreas) {
      p += "AREA \"" + std::string(area) + "\" " + s.address + "\nEXPORT";
      // The node marks its uplink as the area's feed.
      for (std::size_t i = 0; i < s.links.size(); i++) p += std::string(node && i == 0 ? " %" : " ") + s.links[i];
      if (node) p += " 2:100/999";
      p += "\n";
    }
    return p;
  }

  // Moves the packets named in a system's flow files into the inbounds of
  // the systems they are for, under names of their own (crashmail names a
  // packet after the second it was made in). The dummy link's hold flow
  // file names bundles that never exist; it is deleted, as README says.
  void deliver(const std::string &from) {
    std::vector<fs::path> flows;
    for (const auto &e : fs::recursive_directory_iterator(dir(from) + "/out"))
      if (e.is_regular_file() && e.path().extension().string().size() == 4 &&
          e.path().extension().string().substr(2) == "lo")
        flows.push_back(e.path());
    for (const fs::path &flow : flows) {
      std::string stem = flow.stem().string(), parent = flow.parent_path().filename().string();
      std::string to;
      if (flow.parent_path().extension() == ".pnt")
        to = "2:" + std::to_string(std::stoi(parent.substr(0, 4), nullptr, 16)) + "/" +
             std::to_string(std::stoi(parent.substr(4, 4), nullptr, 16)) + "." +
             std::to_string(std::stoi(stem.substr(4, 4), nullptr, 16));
      else
        to = "2:" + std::to_string(std::stoi(stem.substr(0, 4), nullptr, 16)) + "/" +
             std::to_string(std::stoi(stem.substr(4, 4), nullptr, 16));
      std::string lines = etest::readFile(flow.string());
      if (to == "2:100/999") {
        for (const std::string &name : flowNames(lines))
          if (fs::exists(name)) problems.push_back("the dummy link's flow file names a file: " + name);
        fs::remove(flow);
        continue;
      }
      const System *dest = nullptr;
      for (const System &s : kSystems)
        if (to == s.address) dest = &s;
      if (!dest) throw std::runtime_error(from + " has mail for " + to + ": " + flow.string());
      for (const std::string &name : flowNames(lines)) {
        if (fs::path(name).extension() != ".pkt") throw std::runtime_error(from + " sends a bundle: " + name);
        if (from == "node" && seenByNamesTheDummy(etest::readFile(name)))
          problems.push_back("a SEEN-BY line for " + to + " names the dummy link");
        char fresh[16];
        std::snprintf(fresh, sizeof fresh, "%08x.pkt", ++serial);
        fs::rename(name, dir(dest->name) + "/in/" + fresh);
      }
      fs::remove(flow);
    }
  }

  void feed(NodeDir &etrail, const std::string &name) {
    etest::RunResult r = etrail.run();
    if (r.status != 0 || !r.err.empty())
      problems.push_back(name + " ended with status " + std::to_string(r.status) + ": " + r.err);
  }

  // Before the node's crashmail tosses its inbound: the inbound feed, which
  // must leave every packet as it was.
  void feedInbound() {
    std::map<std::string, std::string> before;
    for (const fs::path &p : filesIn(dir("node") + "/in")) {
      before[p.string()] = etest::readFile(p.string());
      addPaths(before[p.string()], inboundPaths);
    }
    feed(inbound, "the inbound feed");
    feed(inboundPlain, "the inbound feed without Inbound");
    std::map<std::string, std::string> after;
    for (const fs::path &p : filesIn(dir("node") + "/in")) after[p.string()] = etest::readFile(p.string());
    if (after != before) problems.push_back("etrail changed the node's inbound");
  }

  void post(const std::string &system, const std::string &area) {
    const System *s = nullptr;
    for (const System &candidate : kSystems)
      if (system == candidate.name) s = &candidate;
    std::string text = dir(system) + "/post.txt", posts = dir(system) + "/post";
    etest::writeFile(text, "Posted at " + std::string(s->address) + " in " + area + "\n");
    std::string command = "crashwrite DIR " + inQuotes(posts) + " FROMNAME " +
                          inQuotes("Sysop of " + std::string(s->address)) + " FROMADDR " + s->address + " SUBJECT " +
                          inQuotes(area + " from " + s->address) + " AREA " + area + " ORIGIN " +
                          inQuotes("a test system") + " TEXT " + inQuotes(text) + " NOMSGID >>" +
                          inQuotes(dir(system) + "/console.txt") + " 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("crashwrite failed at " + system);
    run(system, "TOSSDIR " + inQuotes(posts) + " NOSECURITY");
    if (!filesIn(posts).empty()) throw std::runtime_error("crashmail left the post at " + system);
    deliver(system);
  }

  // Tosses every inbound that holds a packet, round after round, until
  // none does.
  void spread() {
    for (int round = 0; round < 20; round++) {
      bool tossed = false;
      for (const System &s : kSystems) {
        if (filesIn(dir(s.name) + "/in", ".pkt").empty()) continue;
        if (std::string(s.name) == "node") {
          feedInbound();
          nodeTosses++;
        }
        run(s.name, "TOSS");
        if (!filesIn(dir(s.name) + "/in").empty()) throw std::runtime_error(std::string(s.name) + " left its inbound");
        deliver(s.name);
        tossed = true;
      }
      if (!tossed) return;
    }
    throw std::runtime_error("the mail keeps going round");
  }

  Simulation() {
    fs::create_directories(dummyDir);
    fs::create_directories(dummyCopy);
    for (const System &s : kSystems) {
      for (const char *sub : {"in", "out", "tmp", "create", "packets", "post", "bad"})
        fs::create_directories(dir(s.name) + "/" + sub);
      etest::writeFile(dir(s.name) + "/crashmail.prefs", prefs(s));
    }
    const std::string areas = "Area 1 ECHO.ONE 30\nArea 2 ECHO.TWO 30\n";
    downlink.config("Address 100/7\nPktPath " + dummyDir + "\nKillPkt Yes\n" + areas);
    downlinkAsInbound.config("Address 100/7\nPktPath " + dummyCopy + "\nKillPkt Yes\nInbound Yes\n" + areas);
    inbound.config("Address 100/7\nPktPath " + dir("node") + "/in\nKillPkt No\nInbound Yes\n" + areas);
    inboundPlain.config("Address 100/7\nPktPath " + dir("node") + "/in\nKillPkt No\n" + areas);

    for (const auto &p : kPosts) post(p.system, p.area);
    spread();

    // The dummy feed, once, over every packet the node wrote for its dummy.
    for (const fs::path &p : filesIn(dummyDir)) {
      addPaths(etest::readFile(p.string()), dummyPaths);
      fs::copy_file(p, fs::path(dummyCopy) / p.filename());
    }
    feed(downlink, "the downlink feed");
    feed(downlinkAsInbound, "the downlink feed read as inbound");
    if (!filesIn(dummyDir).empty() || !filesIn(dummyCopy).empty())
      problems.push_back("the dummy link's packets were not deleted");
    for (const System &s : kSystems)
      if (!filesIn(dir(s.name) + "/bad").empty()) problems.push_back(std::string(s.name) + " has bad or dupe mail");
  }
};

class CrashmailNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveCrashmail() || underValgrind()) return;
    try {
      net_.reset(new Simulation);
    } catch (const std::exception &e) {
      failure_ = e.what();
    }
  }
  static void TearDownTestSuite() { net_.reset(); }

  void SetUp() override {
    if (!haveCrashmail()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    if (underValgrind()) GTEST_SKIP() << "under valgrind, which would watch crashmail too";
    ASSERT_TRUE(net_) << failure_;
    std::string problems;
    for (const std::string &p : net_->problems) problems += p + "\n";
    ASSERT_EQ(problems, "");
  }

  static std::unique_ptr<Simulation> net_;
  static std::string failure_;
};

std::unique_ptr<Simulation> CrashmailNetwork::net_;
std::string CrashmailNetwork::failure_;

// The 12-byte records of a database, sorted: the same links in any order.
std::vector<std::string> records(const std::string &bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 12 <= bytes.size(); at += 12) out.push_back(bytes.substr(at, 12));
  EXPECT_EQ(bytes.size() % 12, 0u);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The premise of the two feeds: a message in the node's inbound carries a
// PATH that ends with the system that sent it to the node (none from the
// point, which adds no PATH of its own), while the node's packets for its
// dummy link end with the node. The trees below are worked out from these.
TEST_F(CrashmailNetwork, InboundPathsEndWithTheSenderAndTheDummyLinksWithTheNode) {
  EXPECT_EQ(sorted(net_->inboundPaths["ECHO.ONE"]), sorted({"100/1", "25/3 100/1", "100/12", "100/21 20", ""}));
  EXPECT_EQ(sorted(net_->inboundPaths["ECHO.TWO"]), sorted({"25/3 100/1", "100/20", ""}));
  // The node's own post and the point's carry the node alone.
  EXPECT_EQ(sorted(net_->dummyPaths["ECHO.ONE"]),
            sorted({"100/1 7", "25/3 100/1 7", "100/12 7", "100/21 20 7", "100/7", "100/7"}));
  EXPECT_EQ(sorted(net_->dummyPaths["ECHO.TWO"]), sorted({"25/3 100/1 7", "100/20 7", "100/7"}));
  EXPECT_EQ(net_->inboundPaths.size(), 2u);
  EXPECT_EQ(net_->dummyPaths.size(), 2u);
}

TEST_F(CrashmailNetwork, EachFeedDrawsTheSystemsThatFedTheNode) {
  const unsigned day = etest::todayDayNumber();
  // ECHO.ONE reached the node from 100/1 (which had it from 25/3 too), from
  // 100/12, and from 100/20 (which had it from 100/21 too); ECHO.TWO from
  // 100/1 (25/3's post) and 100/20. The point's posts show nowhere.
  const std::string one = etest::cp437(
      "/*{\n"
      "  Path for ECHO.ONE:\n"
      "└──100/7\n"
      "   ├──100/1\n"
      "   │  └──25/3\n"
      "   ├──100/12\n"
      "   └──100/20\n"
      "      └──100/21\n");
  const std::string two = etest::cp437(
      "/*{\n"
      "  Path for ECHO.TWO:\n"
      "└──100/7\n"
      "   ├──100/1\n"
      "   │  └──25/3\n"
      "   └──100/20\n");
  const std::string oneLinks = linkBytes(100, 7, 100, 1, day) + linkBytes(100, 1, 25, 3, day) +
                               linkBytes(100, 7, 100, 12, day) + linkBytes(100, 7, 100, 20, day) +
                               linkBytes(100, 20, 100, 21, day);
  const std::string twoLinks =
      linkBytes(100, 7, 100, 1, day) + linkBytes(100, 1, 25, 3, day) + linkBytes(100, 7, 100, 20, day);
  const struct {
    const char *feed;
    NodeDir Simulation::*etrail;
    std::string report1, report2, links1, links2;
  } cases[] = {
      {"the dummy link's packets", &Simulation::downlink, one, two, oneLinks, twoLinks},
      // Their PATHs end with the node already: no link from it to itself.
      {"the dummy link's packets with Inbound Yes", &Simulation::downlinkAsInbound, one, two, oneLinks, twoLinks},
      {"the inbound with Inbound Yes", &Simulation::inbound, one, two, oneLinks, twoLinks},
      // The issue: no PATH in the inbound names the node.
      {"the inbound without Inbound", &Simulation::inboundPlain, etest::cp437("/*{\n  Path for ECHO.ONE:\n└──100/7\n"),
       etest::cp437("/*{\n  Path for ECHO.TWO:\n└──100/7\n"),
       linkBytes(100, 1, 25, 3, day) + linkBytes(100, 20, 100, 21, day), linkBytes(100, 1, 25, 3, day)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.feed);
    const NodeDir &etrail = (*net_).*c.etrail;
    EXPECT_EQ(etrail.read("1.pth"), c.report1);
    EXPECT_EQ(etrail.read("2.pth"), c.report2);
    EXPECT_EQ(records(etrail.read("1.lkd")), records(c.links1));
    EXPECT_EQ(records(etrail.read("2.lkd")), records(c.links2));
  }
}

TEST_F(CrashmailNetwork, DownlinkAndInboundFeedsGiveTheSameTree) {
  for (const char *area : {"1", "2"}) {
    SCOPED_TRACE(area);
    std::string report = net_->downlink.read(std::string(area) + ".pth");
    EXPECT_NE(report.find(etest::cp437("├──100/1\n")), std::string::npos) << "the tree is more than its root";
    EXPECT_EQ(net_->inbound.read(std::string(area) + ".pth"), report);
    EXPECT_EQ(records(net_->inbound.read(std::string(area) + ".lkd")),
              records(net_->downlink.read(std::string(area) + ".lkd")));
  }
}

// The dummy feed runs once over all the packets of the node's runs (so the
// packer's own names kept every one of them); the inbound feed ran before
// each of the node's tosses and left the packets to crashmail (checked as
// the mail spread, see Simulation::feedInbound).
TEST_F(CrashmailNetwork, DummyLinkPacketsAreDeletedAndTheInboundIsLeftToTheTosser) {
  EXPECT_GT(net_->nodeTosses, 1) << "the inbound feed should gather links over several runs";
  EXPECT_TRUE(filesIn(net_->dummyDir).empty());
  EXPECT_TRUE(filesIn(net_->dir("node") + "/in").empty()) << "crashmail tossed what etrail had read";
  size_t dummyMessages = net_->dummyPaths["ECHO.ONE"].size() + net_->dummyPaths["ECHO.TWO"].size();
  EXPECT_EQ(dummyMessages, sizeof kPosts / sizeof kPosts[0]) << "every post reached the dummy link";
}

}  // namespace
