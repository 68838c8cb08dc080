// Random nodes run through etrail and through etrail_reference, the same
// program with the plain linear-search merge and tree: both must leave the
// same files (databases, reports, log with its dates masked, packets) and
// write the same console text with the same status. Seeded, so a failure
// names the seed that reproduces it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using etest::PackedMessage;
using etest::PacketWriter;
using etest::TempDir;

// A node before the run: files by name (packets under "in/"), and switches.
struct Scenario {
  std::map<std::string, std::string> files;
  std::string args;
};

// Everything a run leaves: the node's files, its console text and status.
struct Outcome {
  std::map<std::string, std::string> files;
  std::string out;
  std::string err;
  int status = -1;
};

Outcome runNode(const std::string &binary, const Scenario &scenario) {
  TempDir node, caller;
  fs::create_directory(node / "in");
  for (const auto &[name, bytes] : scenario.files) etest::writeFile(node / name, bytes);
  fs::copy_file(binary, node / "etrail");
  std::string out = caller / ".out", err = caller / ".err";
  std::string command = "cd '" + caller.path() + "' && '" + (node / "etrail") + "' " + scenario.args + " >'" + out +
                        "' 2>'" + err + "' </dev/null";
  int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = etest::readFile(out);
  o.err = etest::readFile(err);
  for (const auto &entry : fs::recursive_directory_iterator(node.path())) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), node.path()).string();
    if (name == "etrail") continue;
    std::string bytes = etest::readFile(entry.path().string());
    o.files[name] = name == "etrail.log" ? etest::maskLogDates(bytes) : bytes;
  }
  return o;
}

// Names the first difference, or gives "" when there is none.
std::string difference(const Outcome &a, const Outcome &b) {
  if (a.status != b.status) return "exit status " + std::to_string(a.status) + " vs " + std::to_string(b.status);
  if (a.out != b.out) return "standard output:\n" + a.out + "\nvs\n" + b.out;
  if (a.err != b.err) return "standard error:\n" + a.err + "\nvs\n" + b.err;
  for (const auto &[name, bytes] : a.files) {
    auto other = b.files.find(name);
    if (other == b.files.end()) return name + " written by etrail only";
    if (other->second != bytes) return name + " differs";
  }
  for (const auto &[name, bytes] : b.files)
    if (!a.files.count(name)) return name + " written by the reference only";
  return "";
}

struct Shape {
  const char *name;
  int scenarios;
  std::vector<int> nets;  // the systems of the scenario's world
  int nodes;
  int maxRecords;   // per database
  int maxMessages;  // per packet
  int maxPackets;
};

// Random nodes of one shape: small worlds give many equal records, loops
// and self links; large ones make the indexes grow.
class ScenarioMaker {
 public:
  ScenarioMaker(const Shape &shape, unsigned seed) : shape_(shape), rnd_(seed) {}

  Scenario make(unsigned today) {
    Scenario s;
    std::string config;
    if (chance(80)) config += "Address " + system() + "\n";
    config += "PktPath in\n";
    if (chance(80)) config += "Log etrail.log\n";
    if (chance(30)) config += "Shift " + std::to_string(between(1, 4)) + "\n";
    if (chance(40)) config += std::string("KillPkt ") + (chance(50) ? "Yes" : "No") + "\n";
    if (chance(20)) config += "Files\n";
    int areaCount = between(1, 4);
    std::vector<int> numbers;
    while (static_cast<int>(numbers.size()) < areaCount) {
      int n = between(-2, 12);
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    }
    for (int number : numbers) {
      int keep = pick<int>({-1, 0, 1, 3, 30, 400});
      config += "Area " + std::to_string(number) + " " + pick<std::string>(kTags) + " " + std::to_string(keep);
      if (chance(30)) config += " " + system();
      config += "\n";
      if (chance(85)) s.files[std::to_string(number) + ".lkd"] = database(today, keep);
    }
    s.files["etrail.cfg"] = config;
    int packets = between(0, shape_.maxPackets);
    for (int p = 0; p < packets; p++) s.files["in/" + std::to_string(p) + (chance(20) ? ".PKT" : ".pkt")] = packet();
    if (chance(10)) s.args += " /S";
    if (chance(15)) s.args += " /N";
    if (chance(60)) s.args += " /D" + std::to_string(between(0, 7));
    return s;
  }

 private:
  const std::vector<std::string> kTags = {"ECHO.A", "echo.a", "ECHO.B", "Z", "OTHER"};

  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd_); }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <class T>
  T pick(const std::vector<T> &from) {
    return from[static_cast<std::size_t>(between(0, static_cast<int>(from.size()) - 1))];
  }

  int net() { return pick(shape_.nets); }
  int node() { return between(1, shape_.nodes); }
  std::string system() { return std::to_string(net()) + "/" + std::to_string(node()); }

  // Records of the world's systems, seen on days around the keep time
  // (some after today), with the equal records a small world brings, and
  // now and then a torn last record.
  std::string database(unsigned today, int keep) {
    std::string bytes;
    int records = between(0, shape_.maxRecords);
    int span = keep > 0 ? keep + 2 : 3;
    for (int i = 0; i < records; i++)
      bytes += etest::linkBytes(net(), node(), net(), node(), today - static_cast<unsigned>(between(-2, span)));
    if (chance(10)) bytes += std::string(static_cast<std::size_t>(between(1, 11)), '\x07');
    return bytes;
  }

  // A PATH token for the system after the previous one: written out, in the
  // previous net, with a zone or a point, repeated (a self link), back to an
  // earlier system (a loop), or not an address at all.
  std::string token(const std::vector<std::string> &earlier) {
    switch (between(0, 9)) {
      case 0:
        return std::to_string(node());
      case 1:
        return "2:" + system();
      case 2:
        return system() + ".1";
      case 3:
        return earlier.empty() ? system() : earlier.back();
      case 4:
        return earlier.empty() ? system() : pick(earlier);
      case 5:
        return pick<std::string>({"abc", "/5", "7/", "-3/1", "70000/2", "1/-40000", "+4"});
      default:
        return system();
    }
  }

  std::string pathLine(std::vector<std::string> &earlier) {
    std::string line = chance(90) ? " " : "";
    int tokens = between(0, 8);
    for (int i = 0; i < tokens; i++) {
      std::string t = token(earlier);
      earlier.push_back(t);
      line += (i ? std::string(between(1, 2), ' ') : "") + t;
    }
    return line;
  }

  std::string longPath(std::size_t length) {
    std::string line = " " + system();
    while (line.size() < length) line += " " + std::to_string(node());
    return line;
  }

  std::string messageText() {
    if (chance(4)) return "Netmail, no area line\r";
    std::string tag = pick<std::string>(kTags);
    if (chance(20)) tag = chance(50) ? "UNKNOWN" : " " + tag;
    std::string text = "AREA:" + tag + "\r\x01MSGID: 2:1/1 1\rHello\r";
    if (chance(10)) text += "quoted \x01PATH: 9/9 9/8\r";
    if (chance(10)) text += "\x01path: 9/9 9/7\r";
    text += "SEEN-BY: 1/1 2 3\r";
    std::vector<std::string> earlier;
    int lines = between(0, 3);
    for (int i = 0; i < lines; i++) text += "\x01PATH:" + pathLine(earlier) + "\r";
    if (chance(3)) text += "\x01PATH:" + longPath(2100) + "\r";
    // About the most a message's PATH lines may hold together.
    if (chance(2)) text += "\x01PATH:" + longPath(static_cast<std::size_t>(between(65400, 65600))) + "\r";
    return text;
  }

  std::string packet() {
    PacketWriter p;
    if (chance(5)) p.header.month = 13;
    int messages = between(0, shape_.maxMessages);
    for (int i = 0; i < messages; i++) {
      PackedMessage m;
      m.text = messageText();
      p.add(m);
    }
    return p.bytes();
  }

  Shape shape_;
  std::mt19937 rnd_;
};

void PrintTo(const Shape &shape, std::ostream *os) { *os << shape.name; }

class Differential : public ::testing::TestWithParam<Shape> {};

TEST_P(Differential, IndexedRunWritesWhatThePlainRunWrites) {
  const Shape &shape = GetParam();
  for (int i = 0; i < shape.scenarios; i++) {
    unsigned seed = 1000u * static_cast<unsigned>(shape.nets.size()) + static_cast<unsigned>(i);
    SCOPED_TRACE(std::string(shape.name) + " seed " + std::to_string(seed));
    Outcome indexed, plain;
    Scenario scenario;
    // A run on either side of midnight would age the records differently.
    for (unsigned before = 0, after = 1; before != after;) {
      before = etest::todayDayNumber();
      scenario = ScenarioMaker(shape, seed).make(before);
      indexed = runNode(ETRAIL_BINARY, scenario);
      plain = runNode(ETRAIL_REFERENCE_BINARY, scenario);
      after = etest::todayDayNumber();
    }
    std::string diff = difference(indexed, plain);
    ASSERT_EQ(diff, "") << "configuration:\n" << scenario.files["etrail.cfg"] << "switches:" << scenario.args;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Differential,
                         ::testing::Values(Shape{"small world", 150, {1, 2, -3}, 3, 30, 8, 3},
                                           Shape{"large world", 8, {1, 2, 3, 4, 5, 25, 100, 101}, 40, 3000, 400, 3}),
                         [](const ::testing::TestParamInfo<Shape> &info) {
                           return info.index == 0 ? std::string("SmallWorld") : std::string("LargeWorld");
                         });

}  // namespace
