/*
 * Turns an area's loops into the bytes of its loops file and back, and merges a scan's loops into
 * those kept. loadLoops has to run first: it fills area.loops and sets loopsLoaded and
 * loopsUnread, which decide whether keepLoops takes anything in and whether writeLoops touches the
 * file. Both the strict parser and the merge tell loops apart by their least rotation, so one loop
 * begun at two different systems counts as the same. The bounds come from LoopRecorder.
 */
#include "linkdb/loop_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "lib/bytes.h"

namespace {

const char kMagic[4] = {'E', 'T', 'L', 'P'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kLoopFixedSize = 10;  // lastSeen, messages, the number of systems
// A file larger than its bounds allow is not read into memory.
constexpr std::size_t kMostBytes =
    kLoopHeaderSize + LoopRecorder::kMostLoops * kLoopFixedSize + LoopRecorder::kMostSystems * 4;

std::string numbered(const Area &area, const char *format) {
  char name[32];
  std::snprintf(name, sizeof name, format, static_cast<int>(area.number));
  return name;
}

// The closing repeat of the first system is left out, since it depends on where the loop starts:
// 100/7 100/12 100/7 and 100/12 100/7 100/12 then give the same key. loop.systems must not be
// empty, or size() - 1 wraps.
std::vector<std::uint32_t> cycleOf(const StoredLoop &loop) {
  return leastRotation(loop.systems.data(), loop.systems.size() - 1);
}

std::size_t systemsOf(const std::vector<StoredLoop> &loops) {
  std::size_t systems = 0;
  for (const StoredLoop &loop : loops) systems += loop.systems.size();
  return systems;
}

// Moves at past the loop it reads; after false, at may stand in the middle of a record.
bool parseLoop(const unsigned char *&at, const unsigned char *end, StoredLoop &loop) {
  if (static_cast<std::size_t>(end - at) < kLoopFixedSize) return false;
  loop.lastSeen = get32(at);
  loop.messages = get32(at + 4);
  std::size_t n = get16(at + 8);
  at += kLoopFixedSize;
  // n counts the repeated first system, hence 3 for a loop of two systems and one more than the
  // budget at the top. The bytes left are checked before resize and the reads below.
  if (n < 3 || n > LoopRecorder::kMessageBudget + 1 || static_cast<std::size_t>(end - at) / 4 < n) return false;
  loop.systems.resize(n);
  for (std::size_t i = 0; i < n; i++, at += 4) {
    loop.systems[i] = static_cast<std::uint32_t>(get16(at)) << 16 | get16(at + 2);
    if (i > 0 && loop.systems[i] == loop.systems[i - 1]) return false;
  }
  return loop.systems.front() == loop.systems.back() && loop.messages > 0;
}

}  // namespace

std::string loopFileName(const Area &area) { return numbered(area, "%d.lkp"); }

bool parseLoops(const unsigned char *data, std::size_t size, std::vector<StoredLoop> &loops) {
  loops.clear();
  if (size < kLoopHeaderSize || std::string(reinterpret_cast<const char *>(data), 4) != std::string(kMagic, 4) ||
      get16(data + 4) != kVersion)
    return false;
  std::size_t count = get16(data + 6);
  if (count > LoopRecorder::kMostLoops) return false;
  const unsigned char *at = data + kLoopHeaderSize, *end = data + size;
  std::map<std::vector<std::uint32_t>, bool> known;
  std::size_t systems = 0;
  for (std::size_t i = 0; i < count; i++) {
    StoredLoop loop;
    // The order matters: cycleOf needs the systems that only a successful parseLoop guarantees,
    // and emplace reports a loop already met.
    if (!parseLoop(at, end, loop) || !known.emplace(cycleOf(loop), true).second ||
        (systems += loop.systems.size()) > LoopRecorder::kMostSystems) {
      loops.clear();
      return false;
    }
    loops.push_back(std::move(loop));
  }
  if (at != end) loops.clear();
  return at == end;
}

std::string loopBytes(const std::vector<StoredLoop> &loops) {
  std::string out(kLoopHeaderSize, '\0');
  unsigned char *head = reinterpret_cast<unsigned char *>(&out[0]);
  for (int i = 0; i < 4; i++) head[i] = static_cast<unsigned char>(kMagic[i]);
  put16(head + 4, kVersion);
  put16(head + 6, static_cast<std::uint16_t>(loops.size()));
  for (const StoredLoop &loop : loops) {
    unsigned char fixed[kLoopFixedSize];
    put32(fixed, loop.lastSeen);
    put32(fixed + 4, loop.messages);
    put16(fixed + 8, static_cast<std::uint16_t>(loop.systems.size()));
    out.append(reinterpret_cast<const char *>(fixed), sizeof fixed);
    for (std::uint32_t system : loop.systems) {
      unsigned char bytes[4];
      put16(bytes, static_cast<std::uint16_t>(system >> 16));
      put16(bytes + 2, static_cast<std::uint16_t>(system & 0xFFFF));
      out.append(reinterpret_cast<const char *>(bytes), sizeof bytes);
    }
  }
  return out;
}

// Must stay in step with loopBytes: one loop of three stored systems gives 8 + 10 + 12 = 30.
std::size_t loopFileSize(const std::vector<StoredLoop> &loops) {
  std::size_t size = kLoopHeaderSize;
  for (const StoredLoop &loop : loops) size += kLoopFixedSize + 4 * loop.systems.size();
  return size;
}

bool loadLoops(Area &area, platform::FileSystem &files, const kDate &today) {
  area.loops.clear();
  area.loopsLoaded = area.loopsUnread = false;
  std::unique_ptr<platform::File> file = files.open(loopFileName(area), "rb");
  if (!file) {
    // Only a file that does not exist counts as holding no loops; any other failure to open bars
    // keepLoops and writeLoops for this area.
    area.loopsUnread = errno != ENOENT;
    return !area.loopsUnread;
  }
  // The one byte beyond the bound shows a file that is too large without reading the rest of it.
  std::vector<unsigned char> bytes(kMostBytes + 1);
  std::size_t size = 0;
  for (std::size_t got = 1; got && size < bytes.size();) size += got = file->read(bytes.data() + size, bytes.size() - size);
  std::vector<StoredLoop> loops;
  if (file->failed() || size > kMostBytes || !parseLoops(bytes.data(), size, loops)) {
    area.loopsUnread = true;
    return false;
  }
  // Set even when every loop is dropped below as too old, so that writeLoops still replaces the
  // file. With keepDays 30 and today 1000, a loop last seen on day 971 stays and one of day 970
  // goes.
  area.loopsLoaded = true;
  for (StoredLoop &loop : loops)
    if (today.dayNumber - loop.lastSeen < static_cast<std::uint32_t>(area.keepDays)) area.loops.push_back(std::move(loop));
  return true;
}

void keepLoops(Area &area, const std::vector<LoopRecorder::Loop> *seen, std::uint32_t today) {
  if (!seen || area.loopsUnread) return;
  std::map<std::vector<std::uint32_t>, std::size_t> known;
  for (std::size_t i = 0; i < area.loops.size(); i++) known.emplace(cycleOf(area.loops[i]), i);
  std::size_t systems = systemsOf(area.loops);
  for (const LoopRecorder::Loop &loop : *seen) {
    std::vector<std::uint32_t> cycle = leastRotation(loop.systems.data(), loop.systems.size() - 1);
    auto found = known.find(cycle);
    if (found != known.end()) {
      // The stored systems stay as they are, even when the scan met the loop from another start.
      StoredLoop &kept = area.loops[found->second];
      kept.lastSeen = today;
      std::uint32_t added = static_cast<std::uint32_t>(loop.messages);
      // The sum stops at UINT32_MAX instead of wrapping round to a small count.
      kept.messages = kept.messages > UINT32_MAX - added ? UINT32_MAX : kept.messages + added;
      continue;
    }
    // Passes over this loop only: later ones may be known already, or short enough to fit.
    if (area.loops.size() >= LoopRecorder::kMostLoops || systems + loop.systems.size() > LoopRecorder::kMostSystems)
      continue;
    systems += loop.systems.size();
    // The index is the place that the push_back below fills, so the emplace has to come before it.
    known.emplace(std::move(cycle), area.loops.size());
    area.loops.push_back(StoredLoop{loop.systems, today, static_cast<std::uint32_t>(loop.messages)});
  }
}

bool writeLoops(Area &area, platform::FileSystem &files, std::string *notices) {
  // With no loops left but a file loaded, writing goes on and leaves a bare header, so that aged
  // loops do not stay on disk.
  if (area.loopsUnread || (area.loops.empty() && !area.loopsLoaded)) return true;
  std::string bytes = loopBytes(area.loops);
  return platform::writeReplacing(
      files, numbered(area, "%d.lpn"), loopFileName(area), "wb", true,
      [&bytes](platform::File &file) { return file.write(bytes.data(), bytes.size()); }, notices);
}
