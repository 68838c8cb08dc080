// A mail bundle (an archive of packets) for the bundle reader and for the
// scan with bundles read. The reader, under tight bounds and under the
// scan's own, must deliver only plain "*.pkt" members within the bounds,
// stay within the ratio bound over the input's size (overlapping members
// and seeking back included), give a reason without control characters for
// whatever it skips or stops at, end within the entry bound and stay ended, and never write.
// The scan must leave the bundle as it was and write nothing beside it,
// name it for deletion never, and take exactly the links that the members
// the reader delivers give when scanned as packet files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/run_state.h"
#include "lib/log.h"
#include "linkdb/bundle.h"
#include "linkdb/bundle_names.h"
#include "linkdb/packet_file.h"
#include "driver/packet_scan.h"
#include "tests/support/file_systems.h"

namespace {

// The input as the only file there is, read-only: any other use of the
// file system is a broken property.
class InputFiles : public platform::FileSystem {
 public:
  explicit InputFiles(std::string bytes) : bytes_(std::move(bytes)) {}

  std::unique_ptr<platform::File> open(const std::string &, const char *mode) override {
    FUZZ_CHECK(std::strcmp(mode, "rb") == 0);
    return std::unique_ptr<platform::File>(new ReadOnlyFile(bytes_));
  }
  std::unique_ptr<platform::File> create(const std::string &, const char *) override { refused(); }
  bool replace(const std::string &, const std::string &) override { refused(); }
  bool remove(const std::string &) override { refused(); }
  bool list(const std::string &, std::vector<std::string> &) override { return false; }
  std::time_t now() override { return fuzz::kFuzzNow; }

 private:
  class ReadOnlyFile : public etest::MemoryFile {
   public:
    explicit ReadOnlyFile(const std::string &bytes) : MemoryFile(bytes) {}
    bool write(const void *, std::size_t) override { refused(); }
  };

  [[noreturn]] static void refused() { fuzz::checkFailed("the bundle reader only reads its file", __FILE__, __LINE__); }

  const std::string bytes_;
};

bool plainText(const std::string &text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Reads the input as a bundle under limits, checking every step; returns
// the members delivered.
std::vector<std::string> readMembers(const std::string &input, const BundleLimits &limits) {
  InputFiles files(input);
  Bundle bundle(files, "in.zip", limits);
  Bundle::Member member;
  std::vector<std::string> members;
  std::size_t expanded = 0, steps = 0;
  for (;;) {
    Bundle::Step step = bundle.next(member, PacketFile::kHeadroom);
    FUZZ_CHECK(++steps <= limits.entries + 1);
    if (step == Bundle::Step::kEnd) break;
    if (step != Bundle::Step::kMember) {
      FUZZ_CHECK(!member.reason.empty() && plainText(member.reason));
      if (step == Bundle::Step::kFailed) break;
      continue;
    }
    FUZZ_CHECK(isPacketName(member.name) && plainText(member.name));
    FUZZ_CHECK(member.name.find_first_of("/\\:") == std::string::npos);
    FUZZ_CHECK(member.size <= limits.memberBytes);
    expanded += member.size;
    FUZZ_CHECK(expanded <= limits.freeBytes + limits.ratio * input.size());
    members.emplace_back(reinterpret_cast<const char *>(member.bytes + PacketFile::kHeadroom), member.size);
  }
  FUZZ_CHECK(bundle.next(member, PacketFile::kHeadroom) == Bundle::Step::kEnd);
  FUZZ_CHECK(bundle.next(member, PacketFile::kHeadroom) == Bundle::Step::kEnd);
  return members;
}

struct ScanOutcome {
  std::vector<std::vector<std::tuple<int, int, int, int, std::uint32_t>>> links;  // per area, sorted
  std::size_t killed = 0;
};

// Scans directory with a small area table, KillPkt set.
ScanOutcome scanned(const std::string &directory, bool bundles) {
  fuzz::InputRun input;
  Run &run = input.run;
  run.logFile.reset(new Log(input.files, "/dev/null", 0, nullptr));
  run.settings.quiet = true;
  run.settings.debugLevel = 7;
  run.settings.killPackets = true;
  run.settings.bundles = bundles;
  run.settings.packetDir = directory;
  input.addArea(1, "MY.ECHO", 30);
  input.addArea(2, "FIDO.SYSOP", 0);
  input.addArea(3, "NET.CHAT", 365);
  scanPackets(run, kInlineScan);
  fuzz::checkLinkLists(run);
  ScanOutcome result;
  result.killed = run.packetsRead.size();
  for (int a = 0; a < run.areas.count; a++) {
    result.links.emplace_back();
    for (const Link &l : run.areas[a]->links) result.links.back().emplace_back(l.toNet, l.toNode, l.fromNet, l.fromNode, l.lastSeen);
    std::sort(result.links.back().begin(), result.links.back().end());
  }
  return result;
}

std::vector<std::string> namesIn(const std::string &directory) {
  std::vector<std::string> names;
  platform::systemFileSystem().list(directory + "/*", names);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  BundleLimits tight;
  tight.memberBytes = 2048;
  tight.entries = 6;
  tight.ratio = 3;
  tight.freeBytes = 1024;
  readMembers(input, tight);
  const std::vector<std::string> members = readMembers(input, BundleLimits());

  // Kept from input to input: each removes the files it wrote there.
  static const std::string bundles = fuzz::scratchDir() + "/bundles", packets = fuzz::scratchDir() + "/packets";
  fuzz::makeDirectory(bundles);
  fuzz::makeDirectory(packets);
  const std::string bundle = bundles + "/0019000a.mo0";
  fuzz::writeBytes(bundle, input);
  ScanOutcome fromBundle = scanned(bundles, true);
  FUZZ_CHECK(fuzz::readBytes(bundle) == input);
  FUZZ_CHECK(namesIn(bundles) == std::vector<std::string>{"0019000a.mo0"});
  FUZZ_CHECK(fromBundle.killed == 0);

  // Most inputs deliver no member: then there is nothing to scan.
  if (members.empty()) {
    for (const auto &links : fromBundle.links) FUZZ_CHECK(links.empty());
  } else {
    for (std::size_t i = 0; i < members.size(); i++) {
      char name[32];
      std::snprintf(name, sizeof name, "/m%04zu.pkt", i);
      fuzz::writeBytes(packets + name, members[i]);
    }
    FUZZ_CHECK(scanned(packets, false).links == fromBundle.links);
    for (const std::string &name : namesIn(packets)) std::remove((packets + "/" + name).c_str());
  }
  std::remove(bundle.c_str());
  return 0;
}
