#include "tree/reports.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tree/graph.h"
#include "tree/report.h"

namespace {

const NetNode &rootOf(const Area &area, const TreeSettings &settings) {
  return area.root ? *area.root : settings.defaultRoot;
}

}  // namespace

void Reports::Held::take(std::size_t links) {
  std::unique_lock<std::mutex> lock(mutex_);
  // In turn, so that a large tree waiting for room is not passed for ever
  // by smaller ones.
  std::uint64_t turn = nextTurn_++;
  freed_.wait(lock, [&] { return turn == serving_ && (held_ == 0 || held_ + links <= most_); });
  held_ += links;
  serving_++;
  lock.unlock();
  freed_.notify_all();
}

void Reports::Held::give(std::size_t links) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= links;
  }
  freed_.notify_all();
}

Reports::Reports(platform::FileSystem &files, const TreeSettings &settings, std::uint32_t today,
                 const TreeMethod &method, std::size_t heldLinks)
    : files_(files), settings_(settings), today_(today), method_(method), held_(heldLinks) {}

std::uint64_t Reports::mostBytes(const Area &area) const {
  const std::uint64_t heading = mostCharBytes(settings_.charset) * (area.tag.size() + 21);
  std::uint64_t bytes = heading + mostTreeBytes(area.links.size(), fillOf(settings_.shift), settings_.charset);
  return settings_.graph ? bytes + mostGraphBytes(area.links.size(), area.tag.size()) : bytes;
}

void Reports::write(Area &area, std::string *notices) {
  const std::size_t links = area.links.size();
  held_.take(links);
  struct Giving {
    Held &held;
    std::size_t links;
    ~Giving() { held.give(links); }
  } giving{held_, links};

  const NetNode &root = rootOf(area, settings_);
  Tree tree(root.net, root.node);
  {
    std::vector<char> used;
    method_.grow(tree, area.links, used);
    // The picture needs the links the tree places, before they go.
    if (settings_.graph) writeGraph(files_, today_, area, root, used, notices);
    dropUsed(area.links, used);
    // The placed links are gone for good: their room goes back to the
    // areas still to be drawn.
    area.links.shrink_to_fit();
  }
  // The report goes to a new file beside the old one, which it replaces
  // only when it was written whole: a full disk keeps the old report.
  char name[16], fresh[16];
  std::snprintf(name, sizeof name, "%d.pth", static_cast<int>(area.number));
  std::snprintf(fresh, sizeof fresh, "%d.ptn", static_cast<int>(area.number));
  std::string heading;
  static const char kHeading[] = "/*{\n  Path for ";
  appendInCharset(heading, kHeading, sizeof kHeading - 1, settings_.charset);
  appendInCharset(heading, area.tag.data(), area.tag.size(), settings_.charset);
  heading += ":\n";
  platform::writeReplacing(
      files_, fresh, name, "w", false,
      [&](platform::File &file) {
        return file.write(heading.data(), heading.size()) &&
               drawTree([&file](std::string &block) { return file.write(block.data(), block.size()); }, &tree, 1,
                        fillOf(settings_.shift), settings_.charset);
      },
      notices);
}
