#include "linkdb/scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "linkdb/bundle_names.h"
#include "linkdb/loop_file.h"
#include "linkdb/window_scan.h"
#include "platform/platform.h"

namespace {

constexpr char kNotOrdinaryBundle[] = "not an ordinary file, skipped";

// Whether an aside name of KillPkt is a leftover of a run cut off: empty
// (made by the fallback that creates it before the rename), or a second
// name of the packet listed under its own name (a rename by second names
// cut between its steps). Removing it loses nothing.
bool leftAside(const ScanInput &in, const std::string &directory, const std::string &name,
               const std::vector<std::string> &names) {
  std::string stem;
  platform::FileIdentity aside;
  if (!isAsidePacketName(name, stem) || !in.files.identify(directory + name, aside)) return false;
  if (aside.size == 0) return true;
  for (const std::string &other : names) {
    platform::FileIdentity own;
    if (other.size() == stem.size() + 4 && other.compare(0, stem.size(), stem) == 0 && isPacketName(other) &&
        in.files.identify(directory + other, own) && own.device == aside.device && own.inode == aside.inode)
      return true;
  }
  return false;
}

// The packet files and, with bundles, the bundles too, in one name order;
// without bundles, in the directory's order. KillPkt's leftovers are
// removed, not read.
bool listFiles(const ScanInput &in, const std::string &directory, std::vector<std::string> &names) {
  std::vector<std::string> all;
  bool listed = in.files.list(directory + (in.settings.bundles ? "*" : "*.pkt"), all);
  for (std::string &name : all)
    if (isPacketName(name) || (in.settings.bundles && isBundleName(name))) names.push_back(std::move(name));
  std::vector<std::string> kept;
  for (const std::string &name : names)
    if (!leftAside(in, directory, name, names) || !in.files.remove(directory + name)) kept.push_back(name);
  names.swap(kept);
  if (!in.settings.bundles) return listed;
  std::sort(names.begin(), names.end(), scanOrderBefore);
  // A directory, FIFO or dangling link named like a bundle is not read, but
  // said, so that mail in it is not missed without a word.
  std::vector<std::string> others;
  in.files.listOthers(directory + "*", others);
  std::sort(others.begin(), others.end(), scanOrderBefore);
  for (const std::string &name : others)
    if (isBundleName(name))
      in.voice.complain(true, "Can not read bundle %s: %s\n", (directory + name).c_str(), kNotOrdinaryBundle);
  return listed;
}

// Loops: per area in configuration order, its loops in the order first
// seen, then the count of the messages whose loops were too many to name.
void logLoops(const ScanInput &in, const LoopRecorder &loops) {
  for (int i = 0; i < in.areas.count; i++) {
    const Area &area = *in.areas[i];
    if (const std::vector<LoopRecorder::Loop> *seen = loops.loopsOf(area))
      for (const LoopRecorder::Loop &loop : *seen)
        in.voice.log()->put("Loop in %s: %s (%d messages)\n", area.tag.c_str(), LoopRecorder::text(loop).c_str(), loop.messages);
    if (int unnamed = loops.unnamedOf(area))
      in.voice.log()->put("Loops not named in %s: %d messages\n", area.tag.c_str(), unnamed);
  }
}

}  // namespace

unsigned defaultScanThreads() { return std::max(1u, std::min(platform::usableCores(), kMostScanThreads)); }

ScanResult scanPacketFiles(const ScanInput &in, unsigned threads, const MergeMethod &merge) {
  in.voice.say("Scan .pkt-files ");
  std::string directory = platform::directoryPrefix(in.settings.packetDir);
  std::vector<std::string> names;
  ScanResult result;
  bool listed = result.listed = listFiles(in, directory, names);
  result.filesListed = names.size();
  if (threads == kThreadsAsCoresAllow) threads = defaultScanThreads();
  WindowScan scan(in, merge, directory, names, threads);
  scan.scanAll(result);
  if (!listed) {
    const std::string &named = in.settings.packetDir.empty() ? directory : in.settings.packetDir;
    in.voice.complain(true, "Can not open directory %s\n", named.c_str());
  }
  // A directory that could not be read was not scanned: no "Scan" line.
  if (in.voice.log() && listed)
    in.voice.log()->put("Scan %d messages in %d packets\n", result.messages, result.packets);
  // Recorded always: each area keeps its loops in its loops file, and the
  // alerts, when on, read the run's loops from in.loopsSeen. Only for a
  // log are they named: without one they would not be.
  LoopRecorder ownLoops;
  LoopRecorder &loops = in.loopsSeen ? *in.loopsSeen : ownLoops;
  scan.handLoops(loops);
  if (in.settings.loops && in.voice.log()) logLoops(in, loops);
  for (int i = 0; i < in.areas.count; i++) keepLoops(*in.areas[i], loops.loopsOf(*in.areas[i]), in.today.dayNumber);
  in.voice.say("OK\n");
  return result;
}
