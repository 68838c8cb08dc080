#include "tree/tree.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lib/net_node.h"
#include "lib/probe_table.h"
#include "lib/radix_sort.h"

namespace {

std::uint64_t receiverKey(std::int16_t net, std::int16_t node) { return packNetNode(net, node); }

bool fitsLinkField(std::int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Sorts entries by their high 32 bits, keeping equal ones in their order.
// The low bits count up, so for a few entries a plain sort gives the same
// order.
void sortByHighHalf(std::vector<std::uint64_t> &entries) {
  constexpr std::size_t kPlainSortBelow = 256;
  if (entries.size() < kPlainSortBelow) {
    std::sort(entries.begin(), entries.end());
    return;
  }
  radixSort(entries, [](std::uint64_t entry) { return entry >> 32; }, 4);
}

// The links by receiver. An entry holds the receiver's address in its high 32
// bits and the link's position in the list in the low ones, so that once
// sorted the links into one system stand together and in list order; the
// senders stand beside them in the same order. A hash table gives the first
// entry of each receiver, so that a node finds its links with one probe, and
// reading them then goes through the entries in order, not to the links.
class ReceiverIndex {
 public:
  explicit ReceiverIndex(const std::vector<Link> &links) {
    entries_.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); i++)
      entries_.push_back(receiverKey(links[i].toNet, links[i].toNode) << 32 | static_cast<std::uint32_t>(i));
    sortByHighHalf(entries_);
    senders_.reserve(entries_.size());
    for (std::uint64_t entry : entries_) {
      const Link &link = links[entry & 0xFFFFFFFFu];
      senders_.push_back(Sender{link.fromNet, link.fromNode});
    }
    // Sized by the receivers, fewer than the links where systems feed
    // several.
    std::size_t receivers = 0;
    for (std::size_t i = 0; i < entries_.size(); i++) receivers += isFirstOfReceiver(i);
    firsts_.reset(2 * receivers + 1, Slot{0, kNone, false});
    for (std::size_t i = 0; i < entries_.size(); i++)
      if (isFirstOfReceiver(i)) place(static_cast<std::uint32_t>(entries_[i] >> 32), i);
  }

  // The first call for the system net/node visits the position and the
  // sender of each link into it, in list order; later calls visit nothing,
  // as a system's links are all taken where it is first expanded.
  template <class Visit>
  void takeInto(std::int32_t net, std::int32_t node, Visit visit) {
    if (!fitsLinkField(net) || !fitsLinkField(node)) return;
    std::uint32_t key =
        static_cast<std::uint32_t>(receiverKey(static_cast<std::int16_t>(net), static_cast<std::int16_t>(node)));
    Slot &slot = slotOf(key);
    if (isFree(slot) || slot.taken) return;
    slot.taken = true;
    for (std::size_t i = slot.first; i < entries_.size() && entries_[i] >> 32 == key; i++)
      visit(static_cast<std::size_t>(entries_[i] & 0xFFFFFFFFu), senders_[i]);
  }

  struct Sender {
    std::int16_t net;
    std::int16_t node;
  };

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t key;
    std::uint32_t first;  // of the receiver's entries; kNone: a free slot
    bool taken;           // the receiver's links are used
  };

  static bool isFree(const Slot &slot) { return slot.first == kNone; }
  bool isFirstOfReceiver(std::size_t i) const { return i == 0 || entries_[i] >> 32 != entries_[i - 1] >> 32; }
  Slot &slotOf(std::uint32_t key) {
    return firsts_.probe(hashBits(key), isFree, [key](const Slot &slot) { return slot.key == key; });
  }

  void place(std::uint32_t key, std::size_t first) { slotOf(key) = Slot{key, static_cast<std::uint32_t>(first), false}; }

  std::vector<std::uint64_t> entries_;
  std::vector<Sender> senders_;
  ProbeTable<Slot> firsts_;
};

// Takes every link still unused whose receiver is the tree's node at, in
// list order, and appends its sender to the tree as a child of that node.
// Taking them all at once gives the same children as searching the list
// from its start again after each one.
void attachSenders(Tree &tree, std::uint32_t at, ReceiverIndex &index, std::vector<char> &used) {
  std::uint32_t first = static_cast<std::uint32_t>(tree.nodes.size());
  index.takeInto(tree.nodes[at].net, tree.nodes[at].node, [&](std::size_t position, ReceiverIndex::Sender sender) {
    used[position] = 1;
    tree.nodes.push_back(Node{sender.net, sender.node, 0, 0});
  });
  Node &node = tree.nodes[at];
  node.firstChild = first;
  node.childCount = static_cast<std::uint32_t>(tree.nodes.size()) - first;
  if (node.childCount > 1)
    std::sort(tree.nodes.begin() + first, tree.nodes.end(), [](const Node &a, const Node &b) { return NodeSort(a, b) < 0; });
}

std::uint64_t magnitude(std::int32_t v) {
  return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)) : static_cast<std::uint64_t>(v);
}

constexpr std::uint64_t kPowersOfTen[] = {1,          10,          100,          1000,          10000,
                                          100000,     1000000,     10000000,     100000000,     1000000000,
                                          10000000000};

// Of a magnitude of an int32, at most 2^31: ten digits.
int decimalDigits(std::uint64_t v) {
  int digits = 1;
  while (digits < 10 && v >= kPowersOfTen[digits]) digits++;
  return digits;
}

// Compares the texts that "%d" gives for a and b as strcmp would, without
// printing them: a minus sign stands before every digit, and two digit
// strings compare as their numbers do once the shorter is padded with
// zeros to the longer's length; on a tie the shorter, a prefix, is first.
// Sorting children calls this many times per node.
int compareAsText(std::int32_t a, std::int32_t b) {
  if ((a < 0) != (b < 0)) return a < 0 ? -1 : 1;
  std::uint64_t first = magnitude(a), second = magnitude(b);
  int firstDigits = decimalDigits(first), secondDigits = decimalDigits(second);
  if (firstDigits < secondDigits) first *= kPowersOfTen[secondDigits - firstDigits];
  if (secondDigits < firstDigits) second *= kPowersOfTen[firstDigits - secondDigits];
  if (first != second) return first < second ? -1 : 1;
  return firstDigits < secondDigits ? -1 : firstDigits > secondDigits ? 1 : 0;
}

}  // namespace

int NodeSort(const Node &first, const Node &second) {
  int byNetText = compareAsText(first.net, second.net);
  if (byNetText != 0) return byNetText;
  if (first.node > second.node) return 1;
  if (first.node < second.node) return -1;
  return 0;
}

// Depth first with an explicit stack of nodes still to expand, so the depth
// of the tree is limited by memory only; children are pushed last first so
// that the first child's whole subtree is built before the second is looked at.
void setNode(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) {
  used.assign(links.size(), 0);
  if (links.empty()) return;
  // A link is placed once at most: room for every one, so that the tree
  // is never moved as it grows.
  tree.nodes.reserve(tree.nodes.size() + links.size());
  ReceiverIndex index(links);
  std::vector<std::uint32_t> pending{0};
  while (!pending.empty()) {
    std::uint32_t next = pending.back();
    pending.pop_back();
    attachSenders(tree, next, index, used);
    const Node &expanded = tree.nodes[next];
    for (std::uint32_t i = expanded.childCount; i-- > 0;) pending.push_back(expanded.firstChild + i);
  }
}

void setNode(Tree &tree, Area &area) {
  std::vector<char> used;
  setNode(tree, area.links, used);
  dropUsed(area.links, used);
}

// Done in one pass: removing the links one by one would move the tail of
// the list once per link.
void dropUsed(std::vector<Link> &links, const std::vector<char> &used) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < links.size(); i++)
    if (!used[i]) links[kept++] = links[i];
  links.resize(kept);
}

namespace {

class IndexedTree : public TreeMethod {
 public:
  void grow(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) const override {
    setNode(tree, links, used);
  }
};

}  // namespace

const TreeMethod &indexedTree() {
  static const IndexedTree method;
  return method;
}
