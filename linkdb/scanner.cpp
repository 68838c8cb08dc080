#include "linkdb/scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "linkdb/area_table.h"
#include "linkdb/bundle_names.h"
#include "linkdb/harvest.h"
#include "linkdb/loop_file.h"
#include "linkdb/packet_workers.h"
#include "platform/platform.h"

namespace {

constexpr char kNotOrdinaryBundle[] = "not an ordinary file, skipped";

// The packet directory with a separator behind it, unless it already ends
// in one (or, where there are drives, in a colon). Empty stands for the
// root directory.
std::string directoryPrefix(const std::string &dir) {
  bool ends = !dir.empty() && (dir.back() == platform::kDirSeparator || (platform::kHasDrives && dir.back() == ':'));
  return ends ? dir : dir + platform::kDirSeparator;
}

struct Scan {
  Scan(Run &r, const MergeMethod &method, LoopRecorder *loops, bool threads)
      : run(r),
        seenDate(r.today),
        areasByTag(r.areas),
        merger(method.merger(r.today, threads, r.settings.inbound ? &r.settings.defaultRoot : nullptr, loops)) {}
  Run &run;
  std::string directory;
  std::vector<std::string> names;
  kDate seenDate;
  AreaTable areasByTag;
  std::unique_ptr<LinkMerger> merger;
  int packets = 0;
  int messages = 0;
};

// Each "Deb7" entry is a log entry of its own.
void putEntries(Log &log, const std::string &entries) {
  for (std::size_t at = 0; at < entries.size();) {
    std::size_t end = entries.find('\n', at);
    end = end == std::string::npos ? entries.size() : end + 1;
    log.put("%s", entries.substr(at, end - at).c_str());
    at = end;
  }
}

// BadPkt Rename: a rejected NAME.pkt that no one has written for
// kBadPacketQuiet seconds becomes NAME.bad, so that it is reported once;
// an existing NAME.bad is never replaced. A packet whose time cannot be
// told, or that was written later than now, may still be written.
void setAside(Run &run, const std::string &path) {
  std::time_t written = 0;
  if (!run.files.modifiedAt(path, written) || run.files.now() - written < kBadPacketQuiet) return;
  std::string bad = path.substr(0, path.size() - 3) + (path.back() == 'T' ? "BAD" : "bad");
  if (!run.files.renameNew(path, bad))
    run.complain(true, "Can not rename file %s to %s\n", path.c_str(), bad.c_str());
}

// A chunk of the packets in directory order: the packet's entries and
// progress when it begins, its messages merged, its fate when it ends.
void takeChunk(Scan &scan, const PacketChunk &chunk) {
  Run &run = scan.run;
  const std::string &file = scan.names[chunk.packet];
  if (chunk.bundleNote) {
    if (!chunk.note.empty())
      run.complain(true, "Can not read bundle %s: %s\n", (scan.directory + file).c_str(), chunk.note.c_str());
    return;
  }
  std::string name = chunk.member.empty() ? file : memberName(file, chunk.member);
  if (chunk.first) {
    scan.packets++;
    if (run.logAt(3)) run.logFile->putAsGiven("Deb3: Process " + name + " file\n");
    run.say(".");
  }
  scan.messages += chunk.messagesRead;
  if (!chunk.log.empty() && run.logFile) putEntries(*run.logFile, chunk.log);
  for (std::size_t i = 0; i < chunk.messageCount; i++) {
    const PacketChunk::Message &m = chunk.messages[i];
    scan.merger->addGathered(*m.area, chunk.texts + m.text, m.length, scan.seenDate);
  }
  if (!chunk.last) return;
  std::string path = scan.directory + name;
  bool packetFile = chunk.member.empty();
  if (chunk.kind == PacketStream::Packet::kIncorrect) {
    run.complain(true, "Incorrect packet file (or version): %s\n", path.c_str());
    if (packetFile && run.settings.renameBadPackets && !run.settings.inbound) setAside(run, path);
  } else if (chunk.kind == PacketStream::Packet::kUnopened) {
    run.complain(true, "Can not read file %s\n", path.c_str());
  } else if (chunk.ending == PacketStream::Ending::kReadError || !chunk.whole) {
    // A packet cut short (by a read error, a tosser that died or is still
    // writing) or holding what could not be read is read again by the
    // next run: its links merge with those read now.
    run.complain(true, "Can not read file %s\n", path.c_str());
  } else if (packetFile && chunk.ending == PacketStream::Ending::kIntact && run.settings.killPackets) {
    run.packetsRead.push_back(Run::PacketRead{path, chunk.identity});
  }
}

// Whether an aside name of KillPkt is a leftover of a run cut off: empty
// (made by the fallback that creates it before the rename), or a second
// name of the packet listed under its own name (a rename by second names
// cut between its steps). Removing it loses nothing.
bool leftAside(Run &run, const std::string &directory, const std::string &name,
               const std::vector<std::string> &names) {
  std::string stem;
  platform::FileIdentity aside;
  if (!isAsidePacketName(name, stem) || !run.files.identify(directory + name, aside)) return false;
  if (aside.size == 0) return true;
  for (const std::string &other : names) {
    platform::FileIdentity own;
    if (other.size() == stem.size() + 4 && other.compare(0, stem.size(), stem) == 0 && isPacketName(other) &&
        run.files.identify(directory + other, own) && own.device == aside.device && own.inode == aside.inode)
      return true;
  }
  return false;
}

// The packet files and, with bundles, the bundles too, in one name order;
// without bundles, in the directory's order. KillPkt's leftovers are
// removed, not read.
bool listFiles(Run &run, const std::string &directory, std::vector<std::string> &names) {
  std::vector<std::string> all;
  bool listed = run.files.list(directory + (run.settings.bundles ? "*" : "*.pkt"), all);
  for (std::string &name : all)
    if (isPacketName(name) || (run.settings.bundles && isBundleName(name))) names.push_back(std::move(name));
  std::vector<std::string> kept;
  for (const std::string &name : names)
    if (!leftAside(run, directory, name, names) || !run.files.remove(directory + name)) kept.push_back(name);
  names.swap(kept);
  if (!run.settings.bundles) return listed;
  std::sort(names.begin(), names.end(), scanOrderBefore);
  // A directory, FIFO or dangling link named like a bundle is not read, but
  // said, so that mail in it is not missed without a word.
  std::vector<std::string> others;
  run.files.listOthers(directory + "*", others);
  std::sort(others.begin(), others.end(), scanOrderBefore);
  for (const std::string &name : others)
    if (isBundleName(name))
      run.complain(true, "Can not read bundle %s: %s\n", (directory + name).c_str(), kNotOrdinaryBundle);
  return listed;
}

// Loops: per area in configuration order, its loops in the order first
// seen, then the count of the messages whose loops were too many to name.
void logLoops(Run &run, const LoopRecorder &loops) {
  for (int i = 0; i < run.areas.count; i++) {
    const Area &area = *run.areas[i];
    if (const std::vector<LoopRecorder::Loop> *seen = loops.loopsOf(area))
      for (const LoopRecorder::Loop &loop : *seen)
        run.logFile->put("Loop in %s: %s (%d messages)\n", area.tag, LoopRecorder::text(loop).c_str(), loop.messages);
    if (int unnamed = loops.unnamedOf(area))
      run.logFile->put("Loops not named in %s: %d messages\n", area.tag, unnamed);
  }
}

}  // namespace

bool scanPacketFiles(Run &run, unsigned threads, const MergeMethod &merge) {
  run.say("Scan .pkt-files ");
  int messages = 0, packets = 0;
  bool listed = false;
  // Only for a log: without one the loops would not be named.
  bool namingLoops = run.settings.loops && run.logFile;
  // Recorded always: each area keeps its loops in its loops file, and the
  // alerts, when on, read the run's loops from run.loopsSeen.
  LoopRecorder ownLoops;
  LoopRecorder &loops = run.loopsSeen ? *run.loopsSeen : ownLoops;
  {
    Scan scan(run, merge, &loops, threads != kInlineScan);
    scan.directory = directoryPrefix(run.settings.packetDir);
    listed = listFiles(run, scan.directory, scan.names);
    {
      PacketWorkers readers(run, merge, scan.areasByTag, scan.directory, scan.names,
                            threads);
      readers.scan([&scan](const PacketChunk &chunk) { takeChunk(scan, chunk); });
    }
    if (!listed) {
      const std::string &named = run.settings.packetDir.empty() ? scan.directory : run.settings.packetDir;
      run.complain(true, "Can not open directory %s\n", named.c_str());
    }
    scan.merger->finish();
    messages = scan.messages;
    packets = scan.packets;
  }
  // A directory that could not be read was not scanned: no "Scan" line.
  if (run.logFile && listed) run.logFile->put("Scan %d messages in %d packets\n", messages, packets);
  if (namingLoops) logLoops(run, loops);
  for (int i = 0; i < run.areas.count; i++) keepLoops(*run.areas[i], loops.loopsOf(*run.areas[i]), run.today.dayNumber);
  run.say("OK\n");
  return listed;
}
