#include "linkdb/loops.h"

#include <algorithm>
#include <cstdio>

#include "lib/net_node.h"

namespace {

// PATHs are short: up to this many systems each place is compared with
// those before it; longer ones are sorted.
constexpr std::size_t kComparedSystems = 64;

}  // namespace

// previous_[j] is the last place before j of the system at j, or -1.
void LoopRecorder::findPrevious() {
  std::size_t n = systems_.size();
  previous_.assign(n, -1);
  if (n <= kComparedSystems) {
    for (std::size_t j = 1; j < n; j++)
      for (std::size_t i = j; i-- > 0;)
        if (systems_[i] == systems_[j]) {
          previous_[j] = static_cast<std::ptrdiff_t>(i);
          break;
        }
    return;
  }
  sorted_.clear();
  for (std::size_t j = 0; j < n; j++) sorted_.push_back(static_cast<std::uint64_t>(systems_[j]) << 32 | j);
  std::sort(sorted_.begin(), sorted_.end());
  for (std::size_t k = 1; k < n; k++)
    if (sorted_[k] >> 32 == sorted_[k - 1] >> 32)
      previous_[sorted_[k] & 0xFFFFFFFFu] = static_cast<std::ptrdiff_t>(sorted_[k - 1] & 0xFFFFFFFFu);
}

void LoopRecorder::leastRotation(std::size_t from, std::size_t length) {
  cycle_ = ::leastRotation(systems_.data() + from, length);
}

namespace {

// A bit of 64 for a system: the top six bits of a multiplicative hash.
std::uint64_t bitOf(std::uint32_t system) { return std::uint64_t{1} << ((system * 0x9E3779B1u) >> 26); }

}  // namespace

// Most PATHs show no loop and cost only this look, on the stack: each
// system is looked for among those before its predecessor only when its
// bit is among theirs.
bool LoopRecorder::mayShowLoop(const LinkPair *pairs, std::size_t count) {
  if (count < 2) return false;
  if (count > kComparedSystems) return true;
  std::uint32_t systems[kComparedSystems + 1];
  systems[0] = packNetNode(pairs[0].fromNet, pairs[0].fromNode);
  for (std::size_t i = 0; i < count; i++) systems[i + 1] = packNetNode(pairs[i].toNet, pairs[i].toNode);
  std::uint64_t before = 0;  // the bits of systems[0 .. j - 2]
  for (std::size_t j = 2; j <= count; j++) {
    before |= bitOf(systems[j - 2]);
    if (!(before & bitOf(systems[j]))) continue;
    for (std::size_t i = 0; i + 1 < j; i++)
      if (systems[i] == systems[j]) return true;
  }
  return false;
}

void LoopRecorder::record(const Area &area, const LinkPair *pairs, std::size_t count) {
  if (!mayShowLoop(pairs, count)) return;
  serial_++;
  systems_.clear();
  systems_.push_back(packNetNode(pairs[0].fromNet, pairs[0].fromNode));
  for (std::size_t i = 0; i < count; i++) systems_.push_back(packNetNode(pairs[i].toNet, pairs[i].toNode));
  findPrevious();
  AreaLoops *loops = nullptr;
  std::size_t budget = kMessageBudget;
  bool unnamed = false;
  for (std::size_t j = 1; j < systems_.size(); j++) {
    std::ptrdiff_t at = previous_[j];
    // A system named twice in a row passes no other: a point and its node
    // (100/5.1 5) read as one system, not a loop.
    if (at < 0 || static_cast<std::size_t>(at) == j - 1) continue;
    // Once more round the loop of the place before: the same loop, begun
    // one system later.
    if (previous_[j - 1] >= 0 && at == previous_[j - 1] + 1) continue;
    std::size_t from = static_cast<std::size_t>(at);
    std::size_t length = j - from;
    if (length > budget) {
      unnamed = true;
      continue;
    }
    budget -= length;
    if (!loops) loops = &areas_[&area];
    leastRotation(from, length);
    auto known = loops->byCycle.find(cycle_);
    if (known != loops->byCycle.end()) {
      Loop &loop = loops->loops[known->second];
      if (loop.lastMessage != serial_) {
        loop.messages++;
        loop.lastMessage = serial_;
      }
      continue;
    }
    if (loops->loops.size() >= kMostLoops || loops->systems + length + 1 > kMostSystems) {
      unnamed = true;
      continue;
    }
    Loop loop;
    loop.systems.assign(systems_.begin() + at, systems_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    loop.messages = 1;
    loop.lastMessage = serial_;
    loops->byCycle.emplace(cycle_, loops->loops.size());
    loops->loops.push_back(std::move(loop));
    loops->systems += length + 1;
  }
  if (unnamed) areas_[&area].unnamed++;
}

void LoopRecorder::absorb(LoopRecorder &other) {
  for (auto &entry : other.areas_) areas_[entry.first] = std::move(entry.second);
  other.areas_.clear();
}

const std::vector<LoopRecorder::Loop> *LoopRecorder::loopsOf(const Area &area) const {
  auto found = areas_.find(&area);
  return found == areas_.end() || found->second.loops.empty() ? nullptr : &found->second.loops;
}

int LoopRecorder::unnamedOf(const Area &area) const {
  auto found = areas_.find(&area);
  return found == areas_.end() ? 0 : found->second.unnamed;
}

std::string LoopRecorder::text(const Loop &loop) {
  std::string out;
  char system[16];
  for (std::uint32_t packed : loop.systems) {
    std::snprintf(system, sizeof system, "%d/%d", netOf(packed), nodeOf(packed));
    if (!out.empty()) out += ' ';
    out += system;
  }
  return out;
}
