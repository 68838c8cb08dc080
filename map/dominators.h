// Dominators: the immediate dominators of a graph's vertices from one root
// after another, by Lengauer and Tarjan.
#ifndef ETRAIL_MAP_DOMINATORS_H
#define ETRAIL_MAP_DOMINATORS_H

#include <cstdint>
#include <vector>

// The graph is given as successor and predecessor lists:
// successors[successorBegin[v], successorBegin[v + 1]), the same for
// predecessors; both must describe the same edges and outlive the object.
// Every array a run uses is kept for the next, and a run touches only the
// vertices the root reaches and their edges, so that many roots over one
// graph cost what each one reaches, not the whole graph each. A graph
// whose edges, taken without their direction, form a forest (the usual
// echomail area: a feed tree) has a single path to each vertex: the
// parents of the depth-first search are the dominators, and a run is that
// search alone.
class Dominators {
 public:
  Dominators(const std::vector<std::uint32_t> &successorBegin, const std::vector<std::uint32_t> &successors,
             const std::vector<std::uint32_t> &predecessorBegin, const std::vector<std::uint32_t> &predecessors);

  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Computes the dominator tree of the vertices reached from root.
  void run(std::uint32_t root);
  // The vertices reached by the last run, in depth-first order: the root
  // first, each vertex after its immediate dominator.
  const std::vector<std::uint32_t> &reached() const { return vertex_; }
  // The immediate dominator of reached()[i], as an index into reached();
  // kNone for the root.
  std::uint32_t immediateDominator(std::uint32_t i) const { return idom_[i]; }
  // The place of a vertex in reached(), kNone when the last run did not
  // reach it.
  std::uint32_t numberOf(std::uint32_t vertex) const { return number_[vertex]; }

 private:
  void search(std::uint32_t root);
  std::uint32_t eval(std::uint32_t v);

  const std::vector<std::uint32_t> &successorBegin_, &successors_, &predecessorBegin_, &predecessors_;
  std::vector<std::uint32_t> number_;  // per vertex of the graph: its depth-first number, or kNone
  // Per depth-first number:
  std::vector<std::uint32_t> vertex_, parent_, semi_, idom_, ancestor_, label_, bucketHead_, bucketNext_;
  std::vector<std::uint32_t> stack_, edgeAt_, chain_;  // work space of the search and of eval
  bool forest_;  // the edges without their direction form a forest
};

#endif
