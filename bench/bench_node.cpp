// bench_node: writes a synthetic FidoNet node for the benchmark: a
// configuration, one link database per area and a directory of inbound
// type-2 packets, all from one seed.
//
//   bench_node DIR [--links N] [--messages M] [--areas A] [--skew S]
//              [--seed X] [--packet-kib K] [--topology layered|random]
//
// DIR/etrail.cfg      Address 1/1, PktPath DIR/in, one Area line per area
// DIR/<number>.lkd    about N link records in all, spread over the areas
// DIR/in/*.pkt        M echomail messages in packets of about K KiB
//
// Each area has a layered topology of its own below the root 1/1: a
// system of level k (1 to 11) sends the area's mail to one to seven
// systems of level k - 1, so the upstream trees are at most 12 levels
// deep. Messages start at a random system of level 2 or above and travel
// down to the root along random links, so their PATHs name 3 to 12
// systems, with nodes of the previous system's net abbreviated. Area sizes
// and traffic follow a Zipf law of exponent S over the areas, as on a hub
// where a few echoes carry most of the mail. A database holds most of its
// area's links, seen on days spread over the area's keep time, plus links
// too old to keep and a few duplicate records; the rest of the links are
// new to the run. One message in twenty is for an area that is not
// configured. Prints one line: stored records, messages, packets, bytes.
//
// With --topology random an area's systems send to one to seven systems
// picked from all of the area's, so its links form a random graph, and a
// message travels one to eight such links and then to the root. Taken
// depth first, as the upstream tree takes them, such links give trees
// thousands of levels deep, with report lines of thousands of characters.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string dir;
  long links = 250000;
  long messages = 1000000;
  int areas = 100;
  double skew = 0.8;
  std::uint64_t seed = 1;
  long packetKib = 1024;
  bool random = false;
};

// splitmix64: fast, and the same stream on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  long between(long lo, long hi) { return lo + static_cast<long>(below(static_cast<std::size_t>(hi - lo + 1))); }

 private:
  std::uint64_t state_;
};

struct Address {
  int net;
  int node;
};

constexpr Address kRoot{1, 1};
constexpr int kLevels = 12;  // level 0 is the root
constexpr int kMaxDownlinks = 7;
constexpr int kNodesPerNet = 40;

struct System {
  Address address;
  std::vector<std::uint32_t> downlinks;  // systems of the level below
};

struct AreaPlan {
  int number;
  std::string tag;
  int keepDays;
  long records;                                    // wanted database records
  long messages;                                   // messages in the packets
  std::vector<std::vector<std::uint32_t>> levels;  // level -> systems
  std::vector<System> systems;                     // 0 is the root
};

// Today's day number (Julian Day Number minus one), local time.
std::uint32_t todayDayNumber() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  long y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::uint32_t>(era * 146097 + doe - 719468 + 2440587);
}

bool parseOptions(int argc, char **argv, Options &o) {
  if (argc < 2) return false;
  o.dir = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    const char *value = argv[i + 1];
    if (key == "--links")
      o.links = std::atol(value);
    else if (key == "--messages")
      o.messages = std::atol(value);
    else if (key == "--areas")
      o.areas = std::atoi(value);
    else if (key == "--skew")
      o.skew = std::atof(value);
    else if (key == "--seed")
      o.seed = std::strtoull(value, nullptr, 10);
    else if (key == "--packet-kib")
      o.packetKib = std::atol(value);
    else if (key == "--topology" && (std::strcmp(value, "layered") == 0 || std::strcmp(value, "random") == 0))
      o.random = std::strcmp(value, "random") == 0;
    else
      return false;
  }
  return (argc % 2) == 0 && o.links > 0 && o.messages >= 0 && o.areas > 0 && o.packetKib > 0;
}

std::vector<double> zipfShares(int n, double skew) {
  std::vector<double> w(static_cast<std::size_t>(n));
  double sum = 0;
  for (int i = 0; i < n; i++) sum += w[static_cast<std::size_t>(i)] = 1.0 / std::pow(i + 1, skew);
  for (double &x : w) x /= sum;
  return w;
}

// Systems of one area: level 1 is small (the root's own feeds), levels 2
// to 11 share the rest. Addresses come from one numbering for all areas,
// so that a system of one area's level 3 may be another's level 7.
void buildTopology(AreaPlan &area, long systemCount, Random &rnd) {
  area.systems.push_back(System{kRoot, {}});
  area.levels.assign(kLevels, {});
  area.levels[0].push_back(0);
  long first = std::max(2L, systemCount / 200);
  long perLevel = std::max(2L, (systemCount - first) / (kLevels - 2));
  // Distinct numbers out of four times as many, so that an address stands
  // at one level of the area only.
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(4 * (first + perLevel * (kLevels - 2))));
  for (std::size_t i = 0; i < ids.size(); i++) ids[i] = static_cast<std::uint32_t>(i);
  std::size_t taken = 0;
  for (int level = 1; level < kLevels; level++) {
    long count = level == 1 ? first : perLevel;
    for (long i = 0; i < count; i++, taken++) {
      std::swap(ids[taken], ids[taken + rnd.below(ids.size() - taken)]);
      std::uint32_t id = ids[taken];
      Address a{100 + static_cast<int>(id / kNodesPerNet), 1 + static_cast<int>(id % kNodesPerNet)};
      area.levels[static_cast<std::size_t>(level)].push_back(static_cast<std::uint32_t>(area.systems.size()));
      area.systems.push_back(System{a, {}});
    }
  }
  for (int level = 1; level < kLevels; level++) {
    const auto &below = area.levels[static_cast<std::size_t>(level - 1)];
    for (std::uint32_t s : area.levels[static_cast<std::size_t>(level)]) {
      std::size_t want = level == 1 ? 1 : 1 + rnd.below(kMaxDownlinks);
      want = std::min(want, below.size());
      auto &down = area.systems[s].downlinks;
      while (down.size() < want) {
        std::uint32_t target = below[rnd.below(below.size())];
        if (std::find(down.begin(), down.end(), target) == down.end()) down.push_back(target);
      }
    }
  }
}

// Systems of one area in a random graph: each sends to one to seven
// others, the root among them only by chance.
void buildRandomTopology(AreaPlan &area, long systemCount, Random &rnd) {
  area.systems.push_back(System{kRoot, {}});
  area.levels.assign(1, {0});
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(4 * systemCount));
  for (std::size_t i = 0; i < ids.size(); i++) ids[i] = static_cast<std::uint32_t>(i);
  for (long i = 1; i < systemCount; i++) {
    std::size_t taken = static_cast<std::size_t>(i - 1);
    std::swap(ids[taken], ids[taken + rnd.below(ids.size() - taken)]);
    std::uint32_t id = ids[taken];
    area.systems.push_back(System{{100 + static_cast<int>(id / kNodesPerNet), 1 + static_cast<int>(id % kNodesPerNet)}, {}});
  }
  std::size_t count = area.systems.size();
  for (std::size_t s = 1; s < count; s++) {
    auto &down = area.systems[s].downlinks;
    std::size_t want = 1 + rnd.below(kMaxDownlinks);
    while (down.size() < want) {
      std::uint32_t target = static_cast<std::uint32_t>(rnd.below(count));
      if (target != s && std::find(down.begin(), down.end(), target) == down.end()) down.push_back(target);
    }
  }
}

void put16(std::string &out, long v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string &out, std::uint32_t v) {
  put16(out, static_cast<long>(v & 0xFFFF));
  put16(out, static_cast<long>(v >> 16));
}

void putLink(std::string &out, const Address &to, const Address &from, std::uint32_t day) {
  put16(out, to.net);
  put16(out, to.node);
  put16(out, from.net);
  put16(out, from.node);
  put32(out, day);
}

bool writeFile(const std::string &name, const std::string &bytes) {
  std::FILE *f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The database: most of the area's links with days inside the keep time,
// links too old to keep, and a few records twice; in random order, as
// years of runs leave them.
long writeDatabase(const Options &o, const AreaPlan &area, std::uint32_t today, Random &rnd) {
  struct Record {
    Address to, from;
    std::uint32_t day;
  };
  std::vector<Record> records;
  for (const System &s : area.systems)
    for (std::uint32_t d : s.downlinks) {
      if (rnd.below(10) == 0) continue;  // new in this run
      records.push_back(Record{area.systems[d].address, s.address,
                               today - static_cast<std::uint32_t>(rnd.below(static_cast<std::size_t>(area.keepDays)))});
    }
  std::size_t live = records.size();
  for (std::size_t i = 0; i < live / 10; i++) {
    Address to{100 + static_cast<int>(rnd.below(3000)), 1 + static_cast<int>(rnd.below(kNodesPerNet))};
    Address from{100 + static_cast<int>(rnd.below(3000)), 1 + static_cast<int>(rnd.below(kNodesPerNet))};
    records.push_back(Record{to, from, today - static_cast<std::uint32_t>(area.keepDays + rnd.below(365))});
  }
  for (std::size_t i = 0; i < live / 500; i++) records.push_back(records[rnd.below(live)]);
  for (std::size_t i = records.size(); i > 1; i--) std::swap(records[i - 1], records[rnd.below(i)]);
  std::string bytes;
  bytes.reserve(records.size() * 12);
  for (const Record &r : records) putLink(bytes, r.to, r.from, r.day);
  std::string name = o.dir + "/" + std::to_string(area.number) + ".lkd";
  if (!writeFile(name, bytes)) {
    std::fprintf(stderr, "bench_node: cannot write %s\n", name.c_str());
    std::exit(1);
  }
  return static_cast<long>(records.size());
}

// Lines of message body, made once and picked at random.
std::vector<std::string> bodyLines(Random &rnd) {
  static const char *const words[] = {"the",   "node",    "echo",     "mail",    "packet", "tosser", "hub",
                                      "link",  "route",   "sysop",    "point",   "net",    "zone",   "modem",
                                      "binkp", "areafix", "nodelist", "message", "reply",  "quote",  "archive",
                                      "poll",  "crash",   "hold",     "direct"};
  std::vector<std::string> lines;
  for (int i = 0; i < 512; i++) {
    std::string line;
    std::size_t want = 20 + rnd.below(56);
    while (line.size() < want) {
      if (!line.empty()) line += ' ';
      line += words[rnd.below(sizeof words / sizeof *words)];
    }
    lines.push_back(line + "\r");
  }
  return lines;
}

std::string addressText(const Address &a) { return std::to_string(a.net) + "/" + std::to_string(a.node); }

// PATH lines of at most 70 characters; within a line, a system of the
// previous system's net is written as its node alone.
void appendPath(std::string &text, const std::vector<Address> &path) {
  std::string line;
  const Address *previous = nullptr;
  for (const Address &a : path) {
    std::string token = previous && previous->net == a.net ? std::to_string(a.node) : addressText(a);
    if (!line.empty() && line.size() + 1 + token.size() > 70) {
      text += "\x01PATH:" + line + "\r";
      line.clear();
      token = addressText(a);
    }
    line += " " + token;
    previous = &a;
  }
  if (!line.empty()) text += "\x01PATH:" + line + "\r";
}

void appendSeenBy(std::string &text, Random &rnd) {
  int lines = 1 + static_cast<int>(rnd.below(4));
  for (int i = 0; i < lines; i++) {
    std::string line = "SEEN-BY:";
    int net = 100 + static_cast<int>(rnd.below(3000));
    line += " " + std::to_string(net) + "/" + std::to_string(1 + rnd.below(kNodesPerNet));
    while (line.size() < 66) line += " " + std::to_string(1 + rnd.below(kNodesPerNet));
    text += line + "\r";
  }
}

// One to eight random links from a random system, then to the root.
std::vector<Address> randomWalk(const AreaPlan &area, Random &rnd) {
  std::uint32_t at = static_cast<std::uint32_t>(1 + rnd.below(area.systems.size() - 1));
  std::vector<Address> path{area.systems[at].address};
  for (std::size_t hops = 1 + rnd.below(8); hops > 0 && at != 0; hops--) {
    const auto &down = area.systems[at].downlinks;
    at = down[rnd.below(down.size())];
    path.push_back(area.systems[at].address);
  }
  if (at != 0) path.push_back(kRoot);
  return path;
}

// A random walk from a system of level 2 or above down to the root.
std::vector<Address> walk(const AreaPlan &area, Random &rnd) {
  if (area.levels.size() == 1) return randomWalk(area, rnd);
  int level = 2 + static_cast<int>(rnd.below(kLevels - 2));
  const auto &origins = area.levels[static_cast<std::size_t>(level)];
  std::uint32_t at = origins[rnd.below(origins.size())];
  std::vector<Address> path{area.systems[at].address};
  while (at != 0) {
    const auto &down = area.systems[at].downlinks;
    at = down[rnd.below(down.size())];
    path.push_back(area.systems[at].address);
  }
  return path;
}

std::string messageText(const std::string &tag, const std::vector<Address> &path, const std::vector<std::string> &lines,
                        Random &rnd) {
  std::string text = "AREA:" + tag + "\r";
  char id[64];
  std::snprintf(id, sizeof id, "\x01MSGID: 2:%d/%d %08llx\r", path[0].net, path[0].node,
                static_cast<unsigned long long>(rnd.next() & 0xFFFFFFFFu));
  text += id;
  text += "\x01PID: bench_node\r";
  int count = 5 + static_cast<int>(rnd.below(21));
  for (int i = 0; i < count; i++) text += lines[rnd.below(lines.size())];
  text += "--- bench_node\r * Origin: somewhere (2:" + addressText(path[0]) + ")\r";
  appendSeenBy(text, rnd);
  appendPath(text, path);
  return text;
}

void appendMessage(std::string &packet, const std::string &text) {
  put16(packet, 2);
  for (int i = 0; i < 6; i++) put16(packet, 0);
  static const char head[] = "22 Dec 26  03:20:22\0All\0Sysop\0Benchmark\0";
  packet.append(head, sizeof head - 1);
  packet += text;
  packet.push_back('\0');
}

std::string packetHeader() {
  std::string h;
  long fields[] = {1, 1, 2026, 11, 22, 3, 20, 22, 0, 2, 1, 1};
  for (long f : fields) put16(h, f);
  h.append(2, '\0');  // product code, serial
  h.append(8, '\0');  // password
  put16(h, 2);
  put16(h, 2);
  h.append(20, '\0');
  return h;
}

class PacketSink {
 public:
  PacketSink(const std::string &dir, std::size_t size) : dir_(dir), size_(size) { start(); }
  void add(const std::string &text) {
    appendMessage(packet_, text);
    if (packet_.size() >= size_) flush();
  }
  void finish() {
    if (packet_.size() > packetHeader().size()) flush();
  }
  long packets() const { return count_; }
  long long bytes() const { return bytes_; }

 private:
  void start() { packet_ = packetHeader(); }
  void flush() {
    packet_.append(2, '\0');
    char name[32];
    std::snprintf(name, sizeof name, "/%08lx.pkt", count_);
    if (!writeFile(dir_ + name, packet_)) {
      std::fprintf(stderr, "bench_node: cannot write %s%s\n", dir_.c_str(), name);
      std::exit(1);
    }
    count_++;
    bytes_ += static_cast<long long>(packet_.size());
    start();
  }

  std::string dir_;
  std::size_t size_;
  std::string packet_;
  long count_ = 0;
  long long bytes_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_node DIR [--links N] [--messages M] [--areas A] [--skew S] [--seed X] "
                 "[--packet-kib K] [--topology layered|random]\n");
    return 2;
  }
  std::string inbound = o.dir + "/in";
  mkdir(o.dir.c_str(), 0755);
  mkdir(inbound.c_str(), 0755);
  Random rnd(o.seed);
  std::uint32_t today = todayDayNumber();
  std::vector<double> share = zipfShares(o.areas, o.skew);
  static const int keep[] = {30, 60, 90, 180, 365};

  std::vector<AreaPlan> plans(static_cast<std::size_t>(o.areas));
  std::string config = "Address 1/1\nPktPath " + inbound + "\nLog etrail.log\n";
  long stored = 0;
  // A database holds about 1.0 records per link of its topology (0.9 kept,
  // 0.1 too old), and a system has four links on average.
  for (int i = 0; i < o.areas; i++) {
    AreaPlan &a = plans[static_cast<std::size_t>(i)];
    a.number = i + 1;
    a.tag = "BENCH.ECHO." + std::to_string(i + 1);
    a.keepDays = keep[rnd.below(5)];
    a.records = std::max(1L, std::lround(share[static_cast<std::size_t>(i)] * static_cast<double>(o.links)));
    a.messages = std::lround(share[static_cast<std::size_t>(i)] * static_cast<double>(o.messages) * 0.95);
    if (o.random)
      buildRandomTopology(a, std::max(20L, a.records / 4), rnd);
    else
      buildTopology(a, std::max(20L, a.records / 4), rnd);
    stored += writeDatabase(o, a, today, rnd);
    config += "Area " + std::to_string(a.number) + " " + a.tag + " " + std::to_string(a.keepDays) + "\n";
  }
  if (!writeFile(o.dir + "/etrail.cfg", config)) {
    std::fprintf(stderr, "bench_node: cannot write %s/etrail.cfg\n", o.dir.c_str());
    return 1;
  }

  // Messages in a random order of areas, in proportion to each area's share.
  std::vector<long> left;
  long total = 0;
  for (const AreaPlan &a : plans) total += a.messages, left.push_back(a.messages);
  long foreign = o.messages - total;
  std::vector<std::string> lines = bodyLines(rnd);
  PacketSink sink(inbound, static_cast<std::size_t>(o.packetKib) * 1024);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < plans.size(); i++) order.push_back(i);
  long remaining = total;
  long written = 0;
  while (remaining > 0 || foreign > 0) {
    if (foreign > 0 && rnd.below(static_cast<std::size_t>(remaining + foreign)) < static_cast<std::size_t>(foreign)) {
      AreaPlan &a = plans[rnd.below(plans.size())];
      sink.add(messageText("OTHER.ECHO." + std::to_string(rnd.below(50)), walk(a, rnd), lines, rnd));
      foreign--;
    } else {
      std::size_t pick = rnd.below(static_cast<std::size_t>(remaining));
      std::size_t i = 0;
      for (; pick >= static_cast<std::size_t>(left[i]); i++) pick -= static_cast<std::size_t>(left[i]);
      left[i]--;
      remaining--;
      sink.add(messageText(plans[i].tag, walk(plans[i], rnd), lines, rnd));
    }
    written++;
  }
  sink.finish();
  std::printf("%ld %ld %ld %lld\n", stored, written, sink.packets(), sink.bytes());
  return 0;
}
