// A small network of Debian crashmail systems in a scratch directory: mail
// posted at several of them is tossed from outbound to inbound until it has
// spread, and etrail at the node 2:100/7 is fed the three ways README's
// "Feeding etrail" gives: the packets crashmail writes for a dummy link
// 2:100/999; the node's inbound read before crashmail tosses it (Inbound
// Yes); and the copies of every packet that crashmail's BEFORETOSS hook
// puts into a spool (Inbound Yes, KillPkt Yes). README's binkd recipe
// reads the inbound with its bundles too (Bundles Yes), and is checked
// against etrail on the same packets with the bundles unpacked by unzip.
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
// links; the areas are passthrough (no message base). 25/3 sends the node a
// netmail, routed by 100/1, just before its echomail; 100/1 packs netmail
// for the node with the echomail (PACKNETMAIL), so that one packet holds
// the netmail and then the echomail. The network is run twice: with bare
// packets everywhere, and with 100/1 sending the node ZIP bundles, which
// the node's crashmail unpacks before its hook copies the packets. Skipped
// when crashmail (for the bundles also zip and unzip) is not installed;
// scripts/install-deps.sh installs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/mail_files.h"
#include "tests/e2e/node_dir.h"
#include "tests/support/cp437.h"

namespace {

namespace fs = std::filesystem;

using etest::filesIn;
using etest::linkBytes;
using etest::NodeDir;
using etest::summary;

bool haveCrashmail() {
  return std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") == 0;
}

bool haveZip() { return std::system("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") == 0; }

// scripts/valgrind-e2e.sh follows every process the tests start, and
// crashmail's own memory errors would count as etrail's.
bool underValgrind() {
  const char *preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload");
}

// The commands of README's recipes, for the directory dir. The hook copies
// a packet under a name of its own that gets its .pkt only when the copy is
// complete; cp -p gives the copy the packet's mode (mktemp's file is its
// owner's alone).
std::string spoolHook(const std::string &dir) {
  return "t=$(mktemp -p " + dir + " XXXXXXXX) && cp -p %f $t && mv $t $t.pkt";
}
std::string dummyPacker(const std::string &dir) { return "mv %f $(mktemp -p " + dir + " --suffix=.pkt XXXXXXXX)"; }
const std::string kZipPacker = "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -o -j %a\" \"PK\"";
// etrail.cfg of README's binkd recipe, after its PktPath.
const std::string kBinkdInbound = "Inbound Yes\nBundles Yes\nKillPkt No\n";

// A command in crashmail.prefs, quoted. crashmail cuts a command after 78
// characters without a word.
std::string command(const std::string &text) {
  if (text.size() > 78) throw std::runtime_error("longer than crashmail takes: " + text);
  return "\"" + text + "\"";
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

const System &systemAt(const std::string &address) {
  for (const System &s : kSystems)
    if (address == s.address) return s;
  throw std::runtime_error("no system " + address);
}

const System &systemNamed(const std::string &name) {
  for (const System &s : kSystems)
    if (name == s.name) return s;
  throw std::runtime_error("no system " + name);
}

// The posts, in order: system, area (none: a netmail to the node's sysop).
// crashwrite is given NOMSGID: its MSGID serial is the second of the post,
// so two posts of one system within a second would be dupes of each other.
const struct {
  const char *system;
  const char *area;
} kPosts[] = {
    {"uplink", "ECHO.ONE"}, {"far", nullptr},       {"far", "ECHO.ONE"},    {"far", "ECHO.TWO"},
    {"down12", "ECHO.ONE"}, {"down20", "ECHO.TWO"}, {"down21", "ECHO.ONE"}, {"point", "ECHO.ONE"},
    {"point", "ECHO.TWO"},  {"node", "ECHO.ONE"},
};

std::size_t echomailPosts() {
  std::size_t n = 0;
  for (const auto &p : kPosts) n += p.area != nullptr;
  return n;
}

std::string inQuotes(const std::string &s) { return "'" + s + "'"; }

// Area tag to the PATH of each of its echomail messages.
using Paths = std::map<std::string, std::vector<std::string>>;

void addPaths(const std::string &packet, Paths &paths) {
  for (const etest::PackedSummary &m : etest::messagesOf(packet))
    if (!m.area.empty()) paths[m.area].push_back(m.path);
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

// The network, its posts spread, and the five etrails fed at the node.
struct Simulation {
  const bool bundles;  // the uplink sends the node ZIP bundles
  etest::TempDir root;
  etest::ShortDir commandDirs;
  // Where the node's crashmail puts the dummy link's packets, and where its
  // hook copies every packet it tosses.
  std::string dummyDir = commandDirs / "etrail-pkt", spoolDir = commandDirs / "spool";
  // PktPath of the dummy feed's etrail, and of its copy read as inbound.
  std::string dummyCopy = root / "etrail-pkt-copy";
  // The bare packets of the node's inbound and the packets of its bundles
  // (unpacked by unzip), copied under names of their own before each toss.
  std::string unpackedDir = root / "unpacked";
  NodeDir downlink, downlinkAsInbound, inbound, inboundPlain, spool, inboundBundles, unpacked;

  // Each system's own etrail, reading its inbound before its crashmail
  // tosses it, and the map of their exports.
  std::map<std::string, std::unique_ptr<NodeDir>> etrails;
  std::string exportsDir = root / "exports", mapDir = root / "map";

  Paths dummyPaths, inboundPaths;
  // The summaries of the bare packets in the node's inbound, of the
  // packets in the bundles there, and of the spool's copies.
  std::vector<std::string> inboundPackets, bundledPackets, spooledPackets;
  // Every packet that the node's crashmail tossed, and the spool's copies.
  std::vector<std::string> tossedAtNode, spooled;
  std::vector<fs::path> spoolLeft;  // after the spool feed
  int nodeTosses = 0, bundlesToNode = 0;
  // The bundles in the node's inbound as the bundle feed read it, and
  // those of them that it left in place, byte for byte.
  int bundlesAtNode = 0, bundlesKept = 0;
  std::vector<std::string> problems;  // what went wrong along the way
  int serial = 0;                     // names of delivered files

  std::string dir(const std::string &system) const { return root / system; }

  void run(const std::string &system, const std::string &args) {
    std::string console = dir(system) + "/console.txt";
    std::string line = "crashmail SETTINGS " + inQuotes(dir(system) + "/crashmail.prefs") + " " + args + " >>" +
                       inQuotes(console) + " 2>&1 </dev/null";
    if (std::system(line.c_str()) != 0)
      throw std::runtime_error(system + ": crashmail " + args + " failed:\n" + etest::readFile(console));
  }

  std::string prefs(const System &s) const {
    const std::string d = dir(s.name), name = s.name;
    const bool node = name == "node", uplink = name == "uplink";
    std::string p = "SYSOP \"Sysop of " + std::string(s.address) + "\"\n";
    p += "LOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 3\n";
    p += "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE BAD\n";
    p += "DEFAULTZONE 2\n";
    for (const char *k : {"INBOUND in", "OUTBOUND out", "TEMPDIR tmp", "CREATEPKTDIR create", "PACKETDIR packets"}) {
      std::string kw = k;
      p += kw.substr(0, kw.find(' ')) + " \"" + d + "/" + kw.substr(kw.find(' ') + 1) + "\"\n";
    }
    p += "STATSFILE \"" + d + "/stats\"\n";
    // README's spool: a copy of each packet before crashmail tosses it.
    if (node) p += "BEFORETOSS " + command(spoolHook(spoolDir)) + "\n";
    if (bundles && (node || uplink)) p += kZipPacker + "\n";
    // README's dummy link: its packets, one file each, into etrail's PktPath.
    if (node) p += "PACKER \"ETRAIL\" " + command(dummyPacker(dummyDir)) + " \"false\" \"ETRAIL\"\n";
    p += "AKA " + std::string(s.address) + "\n";
    // Keeps the dummy link out of the SEEN-BY lines that the network sees.
    if (node) p += "REMNODE 100/999\n";
    for (const char *link : s.links) {
      const bool toNode = uplink && std::string(link) == "2:100/7";
      p += "NODE " + std::string(link) + (toNode && bundles ? " \"ZIP\"" : " \"\"") + " \"\"" +
           (toNode ? " PACKNETMAIL" : "") + "\n";
    }
    if (node) p += "NODE 2:100/999 \"ETRAIL\" \"\" HOLD\n";
    // Netmail: 25/3 sends all of it to 100/1, which sends the node's on.
    if (name == "far") p += "ROUTE \"*:*/*.*\" \"2:100/1.0\" 2:25/3\n";
    if (uplink) p += "ROUTE \"2:100/7.0\" \"2:100/7.0\" 2:100/1\n";
    // The node's netmail to its point, the alerts of its etrail, goes there.
    if (node) p += "ROUTE \"2:100/7.1\" \"2:100/7.1\" 2:100/7\n";
    p += "NETMAIL \"NETMAIL\" " + std::string(s.address) + " MSG \"" + d + "/netmail\"\n";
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

  // Moves a packet or a bundle into a system's inbound under a name of its
  // own: crashmail names both after the second they were made in.
  void handOver(const fs::path &file, bool bundle, const std::string &from, const System &to) {
    if (!bundle && from == "node" && seenByNamesTheDummy(etest::readFile(file.string())))
      problems.push_back("a SEEN-BY line for " + std::string(to.address) + " names the dummy link");
    if (bundle && std::string(to.name) == "node") bundlesToNode++;
    char fresh[16];
    std::snprintf(fresh, sizeof fresh, "%08x", ++serial);
    fs::rename(file, dir(to.name) + "/in/" + fresh + (bundle ? file.extension().string() : ".pkt"));
  }

  // Delivers what a system's outbound holds: the packets and bundles its
  // flow files name, and its netmail packets ("*.out"). The dummy link's
  // hold flow file names bundles that never exist; it is deleted, as README
  // says.
  void deliver(const std::string &from) {
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(dir(from) + "/out"))
      if (e.is_regular_file()) files.push_back(e.path());
    for (const fs::path &file : files) {
      const std::string extension = file.extension().string(),
                        kind = extension.substr(std::min<size_t>(2, extension.size()));
      if (extension.size() != 4 || (kind != "lo" && kind != "ut"))
        throw std::runtime_error(from + " left " + file.string() + " in its outbound");
      const std::string to = etest::addressOf(file);
      if (kind == "ut") {
        handOver(file, false, from, systemAt(to));
        continue;
      }
      std::vector<std::string> names = etest::flowNames(etest::readFile(file.string()));
      if (to == "2:100/999") {
        for (const std::string &name : names)
          if (fs::exists(name)) problems.push_back("the dummy link's flow file names a file: " + name);
      } else {
        for (const std::string &name : names) handOver(name, fs::path(name).extension() != ".pkt", from, systemAt(to));
      }
      fs::remove(file);
    }
  }

  void feed(NodeDir &etrail, const std::string &name) {
    // The MSGID serials of the node's alerts come from a state of the test's own.
    etest::RunResult r = etrail.run("", "FIDOMSG_STATE_DIR=" + inQuotes(root / "state"));
    if (r.status != 0 || !r.err.empty())
      problems.push_back(name + " ended with status " + std::to_string(r.status) + ": " + r.err);
  }

  // A packet of the node's inbound, bare or from a bundle, for the feed of
  // the unpacked packets.
  void keepUnpacked(const std::string &packet) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", ++serial);
    etest::writeFile(unpackedDir + "/" + name + ".pkt", packet);
  }

  // Before the node's crashmail tosses its inbound: the inbound feeds,
  // which must leave every file as it was, and the feed of the same
  // packets unpacked.
  void feedInbound() {
    std::map<std::string, std::string> before;
    for (const fs::path &p : filesIn(dir("node") + "/in")) {
      const std::string bytes = before[p.string()] = etest::readFile(p.string());
      if (p.extension() == ".pkt") {
        addPaths(bytes, inboundPaths);
        inboundPackets.push_back(summary(bytes));
        tossedAtNode.push_back(bytes);
        keepUnpacked(bytes);
        continue;
      }
      bundlesAtNode++;
      for (const std::string &packet : etest::unzipped(p)) {
        bundledPackets.push_back(summary(packet));
        tossedAtNode.push_back(packet);
        keepUnpacked(packet);
      }
    }
    feed(inbound, "the inbound feed");
    feed(inboundPlain, "the inbound feed without Inbound");
    // A build that reads no bundle says so on every run.
    if (ETRAIL_READS_BUNDLES) {
      feed(inboundBundles, "the inbound feed with Bundles");
      feed(unpacked, "the feed of the unpacked inbound");
      if (!filesIn(unpackedDir).empty()) problems.push_back("the unpacked packets were not deleted");
    }
    std::map<std::string, std::string> after;
    for (const fs::path &p : filesIn(dir("node") + "/in")) after[p.string()] = etest::readFile(p.string());
    for (const auto &file : before)
      if (fs::path(file.first).extension() != ".pkt")
        bundlesKept += after.count(file.first) && after[file.first] == file.second;
    if (after != before) problems.push_back("etrail changed the node's inbound");
  }

  void post(const std::string &system, const char *area) {
    const System &s = systemNamed(system);
    const std::string address = s.address, text = dir(system) + "/post.txt", posts = dir(system) + "/post";
    std::string line =
        "crashwrite DIR " + inQuotes(posts) + " FROMNAME " + inQuotes("Sysop of " + address) + " FROMADDR " + address;
    if (area) {
      etest::writeFile(text, "Posted at " + address + " in " + area + "\n");
      line += " SUBJECT " + inQuotes(std::string(area) + " from " + address) + " AREA " + area + " ORIGIN " +
              inQuotes("a test system");
    } else {
      etest::writeFile(text, "Netmail from " + address + " to 2:100/7\n");
      line += " TONAME " + inQuotes("Sysop of 2:100/7") + " TOADDR 2:100/7 SUBJECT " + inQuotes("Hello");
    }
    line += " TEXT " + inQuotes(text) + " NOMSGID >>" + inQuotes(dir(system) + "/console.txt") + " 2>&1";
    if (std::system(line.c_str()) != 0) throw std::runtime_error("crashwrite failed at " + system);
    // The hook copies the node's own posts too.
    if (system == "node")
      for (const fs::path &p : filesIn(posts)) tossedAtNode.push_back(etest::readFile(p.string()));
    run(system, "TOSSDIR " + inQuotes(posts) + " NOSECURITY");
    if (!filesIn(posts).empty()) throw std::runtime_error("crashmail left the post at " + system);
    deliver(system);
  }

  // Tosses every inbound that holds a file, round after round, until none
  // does.
  void spread() {
    for (int round = 0; round < 20; round++) {
      bool tossed = false;
      for (const System &s : kSystems) {
        if (filesIn(dir(s.name) + "/in").empty()) continue;
        if (std::string(s.name) == "node") {
          feedInbound();
          nodeTosses++;
        }
        feed(*etrails[s.name], std::string(s.name) + "'s own etrail");
        // The node's alerts, which its etrail just wrote, go out with the rest.
        if (std::string(s.name) == "node") run(s.name, "SCAN");
        run(s.name, "TOSS");
        if (!filesIn(dir(s.name) + "/in").empty()) throw std::runtime_error(std::string(s.name) + " left its inbound");
        deliver(s.name);
        tossed = true;
      }
      if (!tossed) return;
    }
    throw std::runtime_error("the mail keeps going round");
  }

  // Every system exports its links; etrail-map merges the exports.
  void makeMap() {
    fs::create_directories(exportsDir);
    std::string exports;
    for (const System &s : kSystems) {
      const std::string file = exportsDir + "/" + s.name + ".txt";
      etest::RunResult r = etrails[s.name]->run("--export " + inQuotes(file));
      if (r.status != 0 || !r.err.empty()) problems.push_back(std::string(s.name) + "'s export failed: " + r.err);
      exports += " " + inQuotes(file);
    }
    const std::string line = inQuotes(ETRAIL_MAP_BINARY) + " --no-pictures -o " + inQuotes(mapDir) + exports +
                             " >" + inQuotes(root / "map.txt") + " 2>&1";
    if (std::system(line.c_str()) != 0) problems.push_back("etrail-map failed: " + etest::readFile(root / "map.txt"));
  }

  explicit Simulation(bool withBundles) : bundles(withBundles) {
    for (const std::string &d : {dummyDir, dummyCopy, spoolDir, unpackedDir, root / "state"}) fs::create_directories(d);
    for (const System &s : kSystems) {
      for (const char *sub : {"in", "out", "tmp", "create", "packets", "post", "bad", "netmail"})
        fs::create_directories(dir(s.name) + "/" + sub);
      etest::writeFile(dir(s.name) + "/crashmail.prefs", prefs(s));
    }
    const std::string areas = "Area 1 ECHO.ONE 30\nArea 2 ECHO.TWO 30\n";
    downlink.config("Address 100/7\nPktPath " + dummyDir + "\nKillPkt Yes\n" + areas);
    downlinkAsInbound.config("Address 100/7\nPktPath " + dummyCopy + "\nKillPkt Yes\nInbound Yes\n" + areas);
    inbound.config("Address 100/7\nPktPath " + dir("node") + "/in\nKillPkt No\nInbound Yes\n" + areas);
    inboundPlain.config("Address 100/7\nPktPath " + dir("node") + "/in\nKillPkt No\n" + areas);
    spool.config("Address 100/7\nPktPath " + spoolDir + "\nInbound Yes\nKillPkt Yes\n" + areas);
    // README's binkd recipe, and the same packets unpacked.
    inboundBundles.config("Address 100/7\nPktPath " + dir("node") + "/in\n" + kBinkdInbound + "Log etrail.log\n" +
                          areas);
    unpacked.config("Address 100/7\nPktPath " + unpackedDir + "\nInbound Yes\nKillPkt Yes\nLog etrail.log\n" + areas);

    // The node's own etrail tells its sysop, on the point, what changes in
    // its feeds, through the node's netmail directory.
    for (const System &s : kSystems)
      (etrails[s.name] = std::unique_ptr<NodeDir>(new NodeDir))
          ->config(std::string("Address ") + (std::strchr(s.address, ':') + 1) + "\nZone 2\nPktPath " + dir(s.name) +
                   "/in\nKillPkt No\nInbound Yes\n" +
                   (std::string(s.name) == "node"
                        ? "Log etrail.log\nAlertNetmail " + dir("node") + "/netmail\nAlertTo Point Sysop 2:100/7.1\n"
                        : "") +
                   areas);

    for (const auto &p : kPosts) post(p.system, p.area);
    spread();
    makeMap();

    // The dummy feed, once, over every packet the node wrote for its dummy.
    for (const fs::path &p : filesIn(dummyDir)) {
      addPaths(etest::readFile(p.string()), dummyPaths);
      fs::copy_file(p, fs::path(dummyCopy) / p.filename());
    }
    feed(downlink, "the downlink feed");
    feed(downlinkAsInbound, "the downlink feed read as inbound");
    if (!filesIn(dummyDir).empty() || !filesIn(dummyCopy).empty())
      problems.push_back("the dummy link's packets were not deleted");
    // The spool feed, once, over the copies of all the node's runs.
    for (const fs::path &p : filesIn(spoolDir)) {
      if (p.extension() != ".pkt") problems.push_back("a copy in the spool has no .pkt name: " + p.string());
      spooled.push_back(etest::readFile(p.string()));
      spooledPackets.push_back(summary(spooled.back()));
    }
    feed(spool, "the spool feed");
    spoolLeft = filesIn(spoolDir);
    for (const System &s : kSystems)
      if (!filesIn(dir(s.name) + "/bad").empty()) problems.push_back(std::string(s.name) + " has bad or dupe mail");
  }
};

template <bool kBundles>
class Network : public ::testing::Test {
 protected:
  static bool canRun() { return haveCrashmail() && (!kBundles || haveZip()) && !underValgrind(); }

  static void SetUpTestSuite() {
    if (!canRun()) return;
    try {
      net_.reset(new Simulation(kBundles));
    } catch (const std::exception &e) {
      failure_ = e.what();
    }
  }
  static void TearDownTestSuite() { net_.reset(); }

  void SetUp() override {
    if (!haveCrashmail()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    if (kBundles && !haveZip()) GTEST_SKIP() << "zip or unzip is not installed (Debian packages zip and unzip)";
    if (underValgrind()) GTEST_SKIP() << "under valgrind, which would watch crashmail too";
    ASSERT_TRUE(net_) << failure_;
    std::string problems;
    for (const std::string &p : net_->problems) problems += p + "\n";
    ASSERT_EQ(problems, "");
  }

  static std::unique_ptr<Simulation> net_;
  static std::string failure_;
};

template <bool kBundles>
std::unique_ptr<Simulation> Network<kBundles>::net_;
template <bool kBundles>
std::string Network<kBundles>::failure_;

// Bare packets everywhere.
using CrashmailNetwork = Network<false>;
// The uplink sends the node ZIP bundles.
using CrashmailBundles = Network<true>;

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

std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &l : lines) all += l + "\n";
  return all;
}

// The packet in which 100/1 passed on 25/3's netmail and echomail.
const char kPacked[] = "netmail to 100/7, ECHO.ONE: 25/3 100/1, ECHO.TWO: 25/3 100/1";

// The reports and links that an etrail fed at the node should have drawn.
struct Trees {
  const char *feed;
  NodeDir Simulation::*etrail;
  std::string report1, report2, links1, links2;
};

void expectTrees(const Simulation &net, const Trees &t) {
  SCOPED_TRACE(t.feed);
  const NodeDir &etrail = net.*t.etrail;
  EXPECT_EQ(etrail.read("1.pth"), t.report1);
  EXPECT_EQ(etrail.read("2.pth"), t.report2);
  EXPECT_EQ(records(etrail.read("1.lkd")), records(t.links1));
  EXPECT_EQ(records(etrail.read("2.lkd")), records(t.links2));
}

// ECHO.ONE reached the node from 100/1 (which had it from 25/3 too), from
// 100/12, and from 100/20 (which had it from 100/21 too); ECHO.TWO from
// 100/1 (25/3's post) and 100/20. The point's posts show nowhere.
Trees everySystem(const char *feed, NodeDir Simulation::*etrail) {
  const unsigned day = etest::todayDayNumber();
  return {feed,
          etrail,
          etest::cp437("/*{\n"
                       "  Path for ECHO.ONE:\n"
                       "└──100/7\n"
                       "   ├──100/1\n"
                       "   │  └──25/3\n"
                       "   ├──100/12\n"
                       "   └──100/20\n"
                       "      └──100/21\n"),
          etest::cp437("/*{\n"
                       "  Path for ECHO.TWO:\n"
                       "└──100/7\n"
                       "   ├──100/1\n"
                       "   │  └──25/3\n"
                       "   └──100/20\n"),
          linkBytes(100, 7, 100, 1, day) + linkBytes(100, 1, 25, 3, day) + linkBytes(100, 7, 100, 12, day) +
              linkBytes(100, 7, 100, 20, day) + linkBytes(100, 20, 100, 21, day),
          linkBytes(100, 7, 100, 1, day) + linkBytes(100, 1, 25, 3, day) + linkBytes(100, 7, 100, 20, day)};
}

// Every packet that the node's crashmail tossed, those it unpacked from
// bundles and the node's own posts included, is in the spool once, under a
// .pkt name, although crashmail gives packets of one second one name; the
// spool feed's KillPkt deleted them, and the inbound was crashmail's to
// toss.
void expectEveryPacketCopiedAndDeleted(const Simulation &net) {
  EXPECT_GT(net.nodeTosses, 1);
  std::vector<std::string> tossed;
  for (const std::string &packet : net.tossedAtNode) tossed.push_back(summary(packet));
  EXPECT_EQ(joined(sorted(net.spooledPackets)), joined(sorted(tossed)));
  EXPECT_TRUE(sorted(net.spooled) == sorted(net.tossedAtNode)) << "the copies are not the packets, byte for byte";
  EXPECT_GT(net.tossedAtNode.size(), static_cast<std::size_t>(net.nodeTosses));
  EXPECT_TRUE(net.spoolLeft.empty()) << net.spoolLeft.size() << " files left in the spool";
  EXPECT_TRUE(filesIn(net.dir("node") + "/in").empty()) << "crashmail tossed its inbound";
  EXPECT_TRUE(filesIn(net.dir("node") + "/tmp").empty()) << "crashmail tossed every unpacked packet";
}

// Whether the node's crashmail imported 25/3's netmail.
bool nodeHasTheNetmail(const Simulation &net) {
  for (const fs::path &p : filesIn(net.dir("node") + "/netmail", ".msg"))
    if (etest::readFile(p.string()).find("Netmail from 2:25/3 to 2:100/7") != std::string::npos) return true;
  return false;
}

// The node's etrail wrote its alerts into the node's netmail directory;
// the node's crashmail exported them and the point's imported them: each
// arrives whole, with the lines the node's log gives, its MSGID and INTL,
// from the node to the point.
TEST_F(CrashmailNetwork, TheNodesAlertsReachTheSysopsPointIntact) {
  std::vector<std::string> told;
  const std::string log = net_->etrails["node"]->read("etrail.log");
  for (std::size_t at = log.find("\nAlert: "); at != std::string::npos; at = log.find("\nAlert: ", at + 1))
    told.push_back(log.substr(at + 8, log.find('\n', at + 1) - at - 8));
  ASSERT_FALSE(told.empty()) << "the network's mail changed the node's feeds between its runs";
  std::vector<std::string> received;
  int alerts = 0;
  for (const fs::path &p : filesIn(net_->dir("point") + "/netmail", ".msg")) {
    const std::string message = etest::readFile(p.string());
    if (message.compare(0, 7, std::string("etrail") + '\0') != 0) continue;
    alerts++;
    EXPECT_EQ(message.substr(36, 12), std::string("Point Sysop") + '\0');
    EXPECT_EQ(message.compare(72, 8, "etrail: "), 0);
    EXPECT_NE(message.find("\001INTL 2:100/7 2:100/7\r"), std::string::npos);
    EXPECT_NE(message.find("\001TOPT 1\r"), std::string::npos);
    std::size_t msgid = message.find("\001MSGID: 2:100/7 ");
    ASSERT_NE(msgid, std::string::npos);
    EXPECT_EQ(message.substr(msgid + 16, 8).find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string text = message.substr(message.find('\r', msgid) + 1);
    for (std::size_t at = 0, end; (end = text.find('\r', at)) != std::string::npos; at = end + 1)
      if (text[at] != '\001' && text.compare(at, 4, "SEEN") != 0) received.push_back(text.substr(at, end - at));
  }
  EXPECT_GT(alerts, 0);
  EXPECT_EQ(received, told);
}

// The premise of the feeds: a message in the node's inbound carries a PATH
// that ends with the system that sent it to the node (none from the point,
// which adds no PATH of its own), while the node's packets for its dummy
// link end with the node. The trees below are worked out from these.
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

// 100/1 packed 25/3's netmail and the echomail that followed it into one
// packet for the node: the only one that brought 25/3's echomail, so the
// links to 25/3 in the trees below are read behind a netmail.
TEST_F(CrashmailNetwork, OnePacketHoldsANetmailAndThenEchomail) {
  EXPECT_EQ(std::count(net_->inboundPackets.begin(), net_->inboundPackets.end(), std::string(kPacked)), 1)
      << joined(net_->inboundPackets);
  for (const std::string &packet : net_->inboundPackets) {
    if (packet == kPacked) continue;
    EXPECT_EQ(packet.find("25/3"), std::string::npos) << packet;
  }
  EXPECT_TRUE(nodeHasTheNetmail(*net_));
  EXPECT_EQ(net_->bundlesToNode, 0);
}

TEST_F(CrashmailNetwork, EachFeedDrawsTheSystemsThatFedTheNode) {
  const unsigned day = etest::todayDayNumber();
  expectTrees(*net_, everySystem("the dummy link's packets", &Simulation::downlink));
  // Their PATHs end with the node already: no link from it to itself.
  expectTrees(*net_, everySystem("the dummy link's packets with Inbound Yes", &Simulation::downlinkAsInbound));
  expectTrees(*net_, everySystem("the inbound with Inbound Yes", &Simulation::inbound));
  expectTrees(*net_, everySystem("the spool of BEFORETOSS copies", &Simulation::spool));
  if (ETRAIL_READS_BUNDLES)
    expectTrees(*net_, everySystem("the inbound with Bundles Yes", &Simulation::inboundBundles));
  // No PATH in the inbound names the node.
  expectTrees(*net_, {"the inbound without Inbound", &Simulation::inboundPlain,
                      etest::cp437("/*{\n  Path for ECHO.ONE:\n└──100/7\n"),
                      etest::cp437("/*{\n  Path for ECHO.TWO:\n└──100/7\n"),
                      linkBytes(100, 1, 25, 3, day) + linkBytes(100, 20, 100, 21, day), linkBytes(100, 1, 25, 3, day)});
}

TEST_F(CrashmailNetwork, DownlinkInboundAndSpoolFeedsGiveTheSameTree) {
  for (const char *area : {"1", "2"}) {
    SCOPED_TRACE(area);
    const std::string report = net_->downlink.read(std::string(area) + ".pth");
    const std::vector<std::string> links = records(net_->downlink.read(std::string(area) + ".lkd"));
    EXPECT_NE(report.find(etest::cp437("├──100/1\n")), std::string::npos) << "the tree is more than its root";
    for (const NodeDir *etrail : {&net_->inbound, &net_->spool}) {
      EXPECT_EQ(etrail->read(std::string(area) + ".pth"), report);
      EXPECT_EQ(records(etrail->read(std::string(area) + ".lkd")), links);
    }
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
  EXPECT_EQ(dummyMessages, echomailPosts()) << "every post reached the dummy link";
}

TEST_F(CrashmailNetwork, SpoolHoldsEveryTossedPacketUntilKillPkt) { expectEveryPacketCopiedAndDeleted(*net_); }

// The bundles hold all that 100/1 sent the node; the node's crashmail
// unpacked them, its hook copied the packets, the netmail's among them.
TEST_F(CrashmailBundles, TheUplinksMailCameInBundles) {
  EXPECT_GT(net_->bundlesToNode, 0);
  for (const auto &area : net_->inboundPaths)
    for (const std::string &path : area.second) {
      const std::string sender = path.substr(path.rfind(' ') + 1);
      EXPECT_NE(sender, "100/1") << "a bare packet from the uplink, " << area.first << ": " << path;
    }
  EXPECT_EQ(std::count(net_->bundledPackets.begin(), net_->bundledPackets.end(), std::string(kPacked)), 1)
      << joined(net_->bundledPackets);
  EXPECT_EQ(std::count(net_->spooledPackets.begin(), net_->spooledPackets.end(), std::string(kPacked)), 1)
      << joined(net_->spooledPackets);
  EXPECT_TRUE(nodeHasTheNetmail(*net_));
}

TEST_F(CrashmailBundles, SpoolHoldsEveryTossedPacketUntilKillPkt) { expectEveryPacketCopiedAndDeleted(*net_); }

// The spool feed draws what the dummy link's does; the inbound feed never
// sees the bundles, so the uplink is missing from its trees.
TEST_F(CrashmailBundles, SpoolFeedDrawsWhatTheDummyLinkDraws) {
  const unsigned day = etest::todayDayNumber();
  expectTrees(*net_, everySystem("the dummy link's packets", &Simulation::downlink));
  expectTrees(*net_, everySystem("the spool of BEFORETOSS copies", &Simulation::spool));
  expectTrees(*net_,
              {"the inbound with Inbound Yes", &Simulation::inbound,
               etest::cp437("/*{\n"
                            "  Path for ECHO.ONE:\n"
                            "└──100/7\n"
                            "   ├──100/12\n"
                            "   └──100/20\n"
                            "      └──100/21\n"),
               etest::cp437("/*{\n"
                            "  Path for ECHO.TWO:\n"
                            "└──100/7\n"
                            "   └──100/20\n"),
               linkBytes(100, 7, 100, 12, day) + linkBytes(100, 7, 100, 20, day) + linkBytes(100, 20, 100, 21, day),
               linkBytes(100, 7, 100, 20, day)});
}

// README's binkd recipe: etrail reads the bundles in the node's inbound
// before crashmail unpacks them and draws, byte for byte, what it draws
// from the same packets unpacked by unzip, its log counting the same
// messages, packets and links on every run; and it left each bundle in
// place as it was. Both see the uplink, which the inbound feed misses.
TEST_F(CrashmailBundles, BundlesFeedDrawsWhatTheUnpackedPacketsDraw) {
  if (!ETRAIL_READS_BUNDLES) GTEST_SKIP() << "this build reads no bundle";
  EXPECT_GT(net_->bundlesAtNode, 0);
  EXPECT_EQ(net_->bundlesKept, net_->bundlesAtNode) << "etrail changed or moved a bundle";
  EXPECT_GE(net_->bundledPackets.size(), static_cast<std::size_t>(net_->bundlesAtNode));
  for (const char *report : {"1.pth", "2.pth"})
    EXPECT_EQ(net_->inboundBundles.read(report), net_->unpacked.read(report));
  EXPECT_EQ(etest::maskLogDates(net_->inboundBundles.read("etrail.log")),
            etest::maskLogDates(net_->unpacked.read("etrail.log")));
  expectTrees(*net_, everySystem("the inbound with Bundles Yes", &Simulation::inboundBundles));
  expectTrees(*net_, everySystem("the inbound with its bundles unpacked", &Simulation::unpacked));
}

// The values of "key": "VALUE" in order of a line of the map's JSON.
std::vector<std::string> jsonValues(const std::string &line, const std::string &key) {
  std::vector<std::string> values;
  const std::string mark = "\"" + key + "\": ";
  for (std::size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + 1)) {
    std::size_t start = at + mark.size();
    bool quoted = line[start] == '"';
    std::size_t end = quoted ? line.find('"', start + 1) : line.find_first_of(",}]", start);
    values.push_back(line.substr(start + quoted, end - start - quoted));
  }
  return values;
}

std::vector<std::string> jsonLines(const std::string &json, const std::string &key) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::string line; at < json.size(); at += line.size() + 1) {
    line = json.substr(at, json.find('\n', at) - at);
    const std::string start = "    {\"" + key + "\"";
    if (line.compare(0, start.size(), start) == 0) lines.push_back(line);
  }
  return lines;
}

std::string system(int net, int node) { return std::to_string(net) + "/" + std::to_string(node); }

// Every system ran etrail on its inbound and exported; the map of the
// exports holds exactly the union of the links of all their databases.
// In ECHO.ONE the network's tree is seen both ways, so each system
// depends on every system on the way to the others; ECHO.TWO never went
// from 100/12 or 100/21, so those feed nobody. The point depends on its
// boss for all.
TEST_F(CrashmailNetwork, TheMapOfAllExportsHoldsTheUnionAndTheWiringsDependencies) {
  const struct {
    const char *tag, *file, *dependencies;
  } areas[] = {
      {"ECHO.ONE", "1.lkd",
       "2:25/3: 100/1(4) 100/7(3) 100/20(1)\n2:100/1: 100/7(3) 100/20(1)\n2:100/7: 100/1(1) 100/20(1)\n"
       "2:100/7.1: 100/7(5) 100/1(1) 100/20(1)\n2:100/12: 100/7(4) 100/1(1) 100/20(1)\n"
       "2:100/20: 100/7(3) 100/1(1)\n2:100/21: 100/20(4) 100/7(3) 100/1(1)\n"},
      {"ECHO.TWO", "2.lkd",
       "2:25/3: 100/1(2) 100/7(1)\n2:100/1: 100/7(1)\n2:100/7: 100/1(1)\n2:100/7.1: 100/7(3) 100/1(1)\n"
       "2:100/12: 100/7(3) 100/1(1)\n2:100/20: 100/7(2) 100/1(1)\n2:100/21: 100/20(3) 100/7(2) 100/1(1)\n"},
  };
  for (const auto &area : areas) {
    SCOPED_TRACE(area.tag);
    std::set<std::string> stored, mapped;
    for (const System &s : kSystems)
      for (const std::string &r : records(net_->etrails[s.name]->read(area.file))) {
        auto field = [&r](int at) { return static_cast<std::int16_t>(static_cast<unsigned char>(r[at]) |
                                                                      static_cast<unsigned char>(r[at + 1]) << 8); };
        stored.insert(system(field(4), field(6)) + " " + system(field(0), field(2)));
      }
    std::string stem = area.tag;
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string json = etest::readFile(net_->mapDir + "/area-" + stem + ".json");
    for (const std::string &line : jsonLines(json, "from"))
      mapped.insert(jsonValues(line, "from")[0] + " " + jsonValues(line, "to")[0]);
    EXPECT_GT(stored.size(), 5u);
    EXPECT_EQ(mapped, stored);
    std::string dependencies;
    for (const std::string &line : jsonLines(json, "node")) {
      if (line.find("\"dependsOn\"") == std::string::npos) continue;  // the list of exports
      std::vector<std::string> systems = jsonValues(line, "system"), counts = jsonValues(line, "systemsOnlyThrough");
      dependencies += jsonValues(line, "node")[0] + ":";
      for (std::size_t i = 0; i < systems.size(); i++) dependencies += " " + systems[i] + "(" + counts[i] + ")";
      dependencies += "\n";
    }
    EXPECT_EQ(dependencies, area.dependencies) << json;
  }
}

// README's "Feeding etrail" shows the lines that the network runs, the
// binkd recipe's among them.
TEST(CrashmailRecipes, ReadmeShowsTheTestedLines) {
  const std::string readme = etest::readFile(std::string(ETRAIL_SOURCE_DIR) + "/README.md");
  for (const std::string &line :
       {"BEFORETOSS " + command(spoolHook("/var/spool/etrail")),
        "PACKER \"ETRAIL\" " + command(dummyPacker("/var/spool/etrail")) + " \"false\" \"ETRAIL\"", kZipPacker})
    EXPECT_NE(readme.find("\n" + line + "\n"), std::string::npos) << line;
  EXPECT_NE(readme.find("\nPktPath /var/spool/ftn/inb\n" + kBinkdInbound), std::string::npos);
  // The alerts' route to the point, as the node's prefs above write it for 2:100/7.1.
  EXPECT_NE(readme.find("\nROUTE \"2:100/1.1\" \"2:100/1.1\" 2:100/1\n"), std::string::npos);
}

}  // namespace
