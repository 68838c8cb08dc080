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

bool sameAddresses(const Link &a, const LinkPair &b) {
  return a.toNet == b.toNet && a.toNode == b.toNode && a.fromNet == b.fromNet && a.fromNode == b.fromNode;
}

void mergeLink(Area &area, const LinkPair &link, std::uint32_t day) {
  for (Link &known : area.links) {
    if (!sameAddresses(known, link)) continue;
    if (known.lastSeen < day) known.lastSeen = day;
    return;
  }
  area.links.push_back(Link{link.toNet, link.toNode, link.fromNet, link.fromNode, day});
  area.newCount++;
}

// The words of text between blanks, as strtok with " " gives them
// (strtok itself keeps its place in one static for all threads).
std::vector<std::string> words(const char *text) {
  std::vector<std::string> out;
  std::string word;
  for (const char *c = text;; c++) {
    if (*c && *c != ' ') {
      word += *c;
      continue;
    }
    if (!word.empty()) out.push_back(word);
    word.clear();
    if (!*c) return out;
  }
}

// The pairs of a gathered PATH text, read with sscanf. With own, the PATH
// is taken to end with that system (the area's root, when it has one).
void pathPairs(const Area &area, const char *gathered, const NetNode *own, std::vector<LinkPair> &pairs) {
  if (own && area.root) own = &*area.root;
  std::vector<std::string> tokens = words(gathered);
  int net, node;
  if (tokens.empty() || std::sscanf(tokens[0].c_str(), "%d/%d", &net, &node) != 2) return;
  for (std::size_t t = 1; t < tokens.size(); t++) {
    const char *token = tokens[t].c_str();
    int toNet = net, toNode = node;
    if (std::strchr(token, '/'))
      std::sscanf(token, "%d/%d", &toNet, &toNode);
    else
      toNode = std::atoi(token);
    pairs.push_back(LinkPair{low16(toNet), low16(toNode), low16(net), low16(node)});
    net = toNet;
    node = toNode;
  }
  if (own && (low16(own->net) != low16(net) || low16(own->node) != low16(node)))
    pairs.push_back(LinkPair{low16(own->net), low16(own->node), low16(net), low16(node)});
}

// The plain merge walks the area's whole list for each link.
class PlainMerger : public AreaMerger {
 public:
  explicit PlainMerger(Area &area) : area_(area) {}
  void merge(const MessageLinks *messages, std::size_t count, std::uint32_t day) override {
    for (std::size_t m = 0; m < count; m++)
      for (std::size_t i = 0; i < messages[m].count; i++) mergeLink(area_, messages[m].links[i], day);
  }

 private:
  Area &area_;
};

class PlainMerge : public MergeMethod {
 public:
  std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t, const kDate &seenDate,
                     char *out) const override {
    if (signedDifference(today.dayNumber, seenDate.dayNumber) > area.keepDays) {
      out[0] = '\0';
      return 0;
    }
    std::string path = gatherAll(text);
    if (!fits(path)) return kPathTooLong;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return path.size();
  }
  void links(const Area &area, const char *path, const NetNode *own, std::vector<LinkPair> &out) const override {
    pathPairs(area, path, own, out);
  }
  std::unique_ptr<AreaMerger> merger(Area &area) const override {
    return std::unique_ptr<AreaMerger>(new PlainMerger(area));
  }
};

}  // namespace

const MergeMethod &plainMerge() {
  static const PlainMerge method;
  return method;
}
