/*
 * Computes immediate dominators from a given root over a graph that stays fixed between runs. A
 * run numbers the vertices the root reaches depth-first and from then on works on those numbers;
 * number_ and vertex_ translate between them and the graph's vertices. When the edges form a
 * forest, the search's parents are already the answer. Otherwise a descending pass finds
 * semidominators through eval, and an ascending one completes the dominators left open.
 */
#include "map/dominators.h"

#include <algorithm>
#include <utility>

namespace {

// Whether the edges, each pair of vertices once whichever way and edges to
// themselves left out, close no cycle.
bool isForest(const std::vector<std::uint32_t> &begin, const std::vector<std::uint32_t> &targets) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t v = 0; v + 1 < begin.size(); v++)
    for (std::uint32_t e = begin[v]; e < begin[v + 1]; e++)
      if (targets[e] != v) pairs.emplace_back(std::min(v, targets[e]), std::max(v, targets[e]));
  std::sort(pairs.begin(), pairs.end());
  // 2 to 5 and 5 to 2 both stand as (2, 5) by now, so feeds in both directions count as one edge,
  // not as a cycle.
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  std::vector<std::uint32_t> up(begin.empty() ? 0 : begin.size() - 1);
  for (std::uint32_t v = 0; v < up.size(); v++) up[v] = v;
  auto top = [&up](std::uint32_t v) {
    while (up[v] != v) v = up[v] = up[up[v]];
    return v;
  };
  for (const auto &p : pairs) {
    const std::uint32_t a = top(p.first), b = top(p.second);
    // With (0, 1) and (1, 2) joined, (0, 2) finds one top for both ends: a second way between
    // them.
    if (a == b) return false;
    up[a] = b;
  }
  return true;
}

}  // namespace

Dominators::Dominators(const std::vector<std::uint32_t> &successorBegin, const std::vector<std::uint32_t> &successors,
                       const std::vector<std::uint32_t> &predecessorBegin,
                       const std::vector<std::uint32_t> &predecessors)
    : successorBegin_(successorBegin),
      successors_(successors),
      predecessorBegin_(predecessorBegin),
      predecessors_(predecessors),
      number_(successorBegin.empty() ? 0 : successorBegin.size() - 1, kNone),
      forest_(isForest(successorBegin, successors)) {}

// Numbers the vertices root reaches in depth-first order, each with the
// number of its parent in the search.
void Dominators::search(std::uint32_t root) {
  // Undoes only what the last run set, so it must come before vertex_ is cleared.
  for (std::uint32_t v : vertex_) number_[v] = kNone;
  vertex_.clear();
  parent_.clear();
  stack_.assign(1, root);
  edgeAt_.assign(1, successorBegin_[root]);
  number_[root] = 0;
  vertex_.push_back(root);
  parent_.push_back(kNone);
  while (!stack_.empty()) {
    const std::uint32_t v = stack_.back();
    // The next edge to try for v; not to be used after the push_back calls below, which may move
    // the array.
    std::uint32_t &at = edgeAt_.back();
    if (at == successorBegin_[v + 1]) {
      stack_.pop_back();
      edgeAt_.pop_back();
      continue;
    }
    const std::uint32_t w = successors_[at++];
    if (number_[w] != kNone) continue;
    number_[w] = static_cast<std::uint32_t>(vertex_.size());
    vertex_.push_back(w);
    parent_.push_back(number_[v]);
    stack_.push_back(w);
    edgeAt_.push_back(successorBegin_[w]);
  }
}

// The vertex of least semidominator on the linked path above v, the path
// compressed on the way (without recursion: paths can be as long as the
// graph).
std::uint32_t Dominators::eval(std::uint32_t v) {
  if (ancestor_[v] == kNone) return v;
  chain_.clear();
  for (std::uint32_t u = v; ancestor_[ancestor_[u]] != kNone; u = ancestor_[u]) chain_.push_back(u);
  // From the top down, so that the label of a is final before u compares with it.
  for (std::size_t k = chain_.size(); k-- > 0;) {
    const std::uint32_t u = chain_[k], a = ancestor_[u];
    if (semi_[label_[a]] < semi_[label_[u]]) label_[u] = label_[a];
    ancestor_[u] = ancestor_[a];
  }
  return label_[v];
}

void Dominators::run(std::uint32_t root) {
  search(root);
  if (forest_) {
    idom_ = parent_;
    return;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(vertex_.size());
  semi_.resize(n);
  label_.resize(n);
  for (std::uint32_t i = 0; i < n; i++) semi_[i] = label_[i] = i;
  ancestor_.assign(n, kNone);
  bucketHead_.assign(n, kNone);
  bucketNext_.resize(n);
  idom_.assign(n, kNone);
  for (std::uint32_t w = n; w-- > 1;) {
    const std::uint32_t original = vertex_[w];
    for (std::uint32_t e = predecessorBegin_[original]; e < predecessorBegin_[original + 1]; e++) {
      const std::uint32_t v = number_[predecessors_[e]];
      // Not reached from root, so on no path from it.
      if (v == kNone) continue;
      const std::uint32_t u = eval(v);
      if (semi_[u] < semi_[w]) semi_[w] = semi_[u];
    }
    bucketNext_[w] = bucketHead_[semi_[w]];
    bucketHead_[semi_[w]] = w;
    const std::uint32_t p = parent_[w];
    ancestor_[w] = p;
    for (std::uint32_t v = bucketHead_[p]; v != kNone; v = bucketNext_[v]) {
      const std::uint32_t u = eval(v);
      // A u with a lower semidominator shares its dominator with v, but that may not be known yet:
      // u stands in until the last loop.
      idom_[v] = semi_[u] < semi_[v] ? u : p;
    }
    bucketHead_[p] = kNone;
  }
  // Ascending, so idom_[w], a smaller number, is settled before w reads it.
  for (std::uint32_t w = 1; w < n; w++)
    if (idom_[w] != semi_[w]) idom_[w] = idom_[idom_[w]];
}
