// The plain PATH harvest, kept as the yardstick of the benchmark and the
// differential test: every pair is looked up by walking the area's whole
// list, and every PATH kludge by searching the text from its
// start. Not part of etrail: etrail_reference runs with it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/reference/plain_methods.h"
#include "linkdb/harvest.h"

namespace {

const char kPathKludge[] = "\r\x01PATH:";

std::int32_t signedDifference(std::uint32_t a, std::uint32_t b) {
  std::uint32_t d = a - b;
  return d < 0x80000000u ? static_cast<std::int32_t>(d) : -static_cast<std::int32_t>(~d) - 1;
}

std::int16_t low16(int v) {
  unsigned low = static_cast<unsigned>(v) & 0xFFFFu;
  return static_cast<std::int16_t>(low < 0x8000u ? static_cast<int>(low) : static_cast<int>(low) - 0x10000);
}

// Every PATH kludge, found by searching from the start of the text each
// time; the 0x02 mark keeps a kludge from being found twice.
std::string gatherAll(char *text) {
  std::string path;
  for (char *kludge = std::strstr(text, kPathKludge); kludge; kludge = std::strstr(text, kPathKludge)) {
    kludge[1] = '\x02';
    for (const char *c = kludge + sizeof kPathKludge - 1; *c && *c != '\r'; c++) path += *c;
  }
  return path;
}

// A PATH text longer than a message may carry gives no link.
bool fits(const std::string &path) { return path.size() < kPathTextSize; }

bool sameAddresses(const Link &a, const Link &b) {
  return a.toNet == b.toNet && a.toNode == b.toNode && a.fromNet == b.fromNet && a.fromNode == b.fromNode;
}

void mergeLink(Area &area, const Link &link) {
  for (Link &known : area.links) {
    if (!sameAddresses(known, link)) continue;
    if (known.lastSeen < link.lastSeen) known.lastSeen = link.lastSeen;
    return;
  }
  area.links.push_back(link);
  area.newCount++;
}

// The pairs of a gathered PATH text (changed by strtok). With own, the
// PATH is taken to end with that system; with loops, the pairs of the
// message go there too.
void mergePath(Area &area, char *path, const kDate &seenDate, const NetNode *own, LoopRecorder *loops) {
  if (own && area.root) own = area.root.get();
  char *token = std::strtok(path, " ");
  if (!token) return;
  int net, node;
  if (std::sscanf(token, "%d/%d", &net, &node) != 2) return;
  std::vector<Link> pairs;
  while ((token = std::strtok(nullptr, " ")) != nullptr) {
    int toNet = net, toNode = node;
    if (std::strchr(token, '/'))
      std::sscanf(token, "%d/%d", &toNet, &toNode);
    else
      toNode = std::atoi(token);
    pairs.push_back(Link{low16(toNet), low16(toNode), low16(net), low16(node), seenDate.dayNumber});
    mergeLink(area, pairs.back());
    net = toNet;
    node = toNode;
  }
  if (own && (low16(own->net) != low16(net) || low16(own->node) != low16(node))) {
    pairs.push_back(Link{low16(own->net), low16(own->node), low16(net), low16(node), seenDate.dayNumber});
    mergeLink(area, pairs.back());
  }
  if (loops) loops->record(area, pairs.data(), pairs.size());
}

// The plain scan merges each message at once, on the caller's thread.
class PlainMerger : public LinkMerger {
 public:
  PlainMerger(const NetNode *own, LoopRecorder *loops)
      : appendOwn_(own != nullptr), own_(own ? *own : NetNode()), loops_(loops) {}
  void addGathered(Area &area, const char *path, std::size_t length, const kDate &seenDate) override {
    std::vector<char> copy(path, path + length);
    copy.push_back('\0');
    mergePath(area, copy.data(), seenDate, appendOwn_ ? &own_ : nullptr, loops_);
  }
  void finish() override {}

 private:
  const bool appendOwn_;
  const NetNode own_;
  LoopRecorder *const loops_;
};

class PlainMerge : public MergeMethod {
 public:
  std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t, const kDate &seenDate,
                     char *out) const override {
    out[0] = '\0';
    if (signedDifference(today.dayNumber, seenDate.dayNumber) > area.keepDays) return 0;
    std::string path = gatherAll(text);
    if (!fits(path)) return kPathTooLong;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return path.size();
  }
  std::unique_ptr<LinkMerger> merger(const kDate &, bool, const NetNode *own, LoopRecorder *loops) const override {
    return std::unique_ptr<LinkMerger>(new PlainMerger(own, loops));
  }
};

}  // namespace

const MergeMethod &plainMerge() {
  static const PlainMerge method;
  return method;
}
