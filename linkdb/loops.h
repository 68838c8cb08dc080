// Loops that the PATHs of a scan show: a system named twice in one PATH.
#ifndef ETRAIL_LINKDB_LOOPS_H
#define ETRAIL_LINKDB_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/least_rotation.h"
#include "linkdb/area.h"
#include "linkdb/link.h"

// Gathers, per area, the distinct loops of the messages recorded, with the
// number of messages that showed each. A message's PATH, its systems as
// harvesting resolves them (cut to 16 bits, as the links store them), shows
// a loop wherever a system stands again, not right after itself: the
// systems from its previous place to this one, both included. Two loops are one when they go round
// the same systems in the same direction, wherever each starts (100/7
// 100/12 100/7 and 100/12 100/7 100/12); a loop keeps the text it was
// first seen with. Going round a loop several times in one PATH shows it
// once. Used by one thread at a time.

class LoopRecorder {
 public:
  struct Loop {
    std::vector<std::uint32_t> systems;  // in PATH order, the first again at the end; net << 16 | node
    int messages = 0;                    // that showed it
    std::uint64_t lastMessage = 0;       // the serial of the last of them
  };

  // Records the loops of one message of area, whose PATH gave the pairs
  // (each pair's receiver the next pair's sender).
  void record(const Area &area, const LinkPair *pairs, std::size_t count);

  // False only when such a message shows no loop, so that record would
  // record nothing of it; any thread may ask.
  static bool mayShowLoop(const LinkPair *pairs, std::size_t count);

  // The loops of area in the order first seen; null when it showed none.
  const std::vector<Loop> *loopsOf(const Area &area) const;
  // The messages of area that showed a loop too many to be named: past the
  // loops or systems kept per area, or the systems looked at per message.
  int unnamedOf(const Area &area) const;

  // Takes over the loops of other's areas, which this one has not
  // recorded any message of; other is left without them.
  void absorb(LoopRecorder &other);

  // "net/node net/node ...", each as "%d/%d" prints it.
  static std::string text(const Loop &loop);

  static constexpr std::size_t kMostLoops = 1000;         // per area
  static constexpr std::size_t kMostSystems = 64 * 1024;  // kept per area, all its loops together
  static constexpr std::size_t kMessageBudget = 4096;     // systems of loops looked at per message

 private:
  struct AreaLoops {
    std::vector<Loop> loops;
    std::map<std::vector<std::uint32_t>, std::size_t> byCycle;  // least rotation: index into loops
    std::size_t systems = 0;
    int unnamed = 0;
  };

  void findPrevious();
  void leastRotation(std::size_t from, std::size_t length);  // into cycle_

  std::unordered_map<const Area *, AreaLoops> areas_;
  std::uint64_t serial_ = 0;
  // Scratch of one message, kept so that nothing is allocated per message.
  std::vector<std::uint32_t> systems_;
  std::vector<std::ptrdiff_t> previous_;  // per system, its previous place or -1
  std::vector<std::uint64_t> sorted_;
  std::vector<std::uint32_t> cycle_;
};

#endif
