#include "linkdb/window_scan.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>

#include "lib/parallel.h"
#include "linkdb/bundle_names.h"
#include "linkdb/scanner.h"

namespace {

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
void setAside(const ScanInput &in, const std::string &path) {
  std::time_t written = 0;
  if (!in.files.modifiedAt(path, written) || in.files.now() - written < kBadPacketQuiet) return;
  std::string bad = path.substr(0, path.size() - 3) + (path.back() == 'T' ? "BAD" : "bad");
  if (!in.files.renameNew(path, bad)) in.voice.complain(true, "Can not rename file %s to %s\n", path.c_str(), bad.c_str());
}

// What must come in name order of one packet: its entries and progress,
// its count of messages, its fate.
void takePacket(const ScanInput &in, ScanResult &found, const std::string &directory, const std::string &file,
                const ScannedFile::Packet &packet) {
  if (packet.note) {
    if (!packet.reason.empty())
      in.voice.complain(true, "Can not read bundle %s: %s\n", (directory + file).c_str(), packet.reason.c_str());
    return;
  }
  std::string name = packet.member.empty() ? file : memberName(file, packet.member);
  found.packets++;
  if (in.voice.logAt(3)) in.voice.log()->putAsGiven("Deb3: Process " + name + " file\n");
  in.voice.say(".");
  found.messages += packet.messagesRead;
  if (!packet.log.empty() && in.voice.log()) putEntries(*in.voice.log(), packet.log);
  std::string path = directory + name;
  bool packetFile = packet.member.empty();
  if (packet.kind == PacketFile::Packet::kIncorrect) {
    in.voice.complain(true, "Incorrect packet file (or version): %s\n", path.c_str());
    if (packetFile && in.settings.renameBadPackets && !in.settings.inbound) setAside(in, path);
  } else if (packet.kind == PacketFile::Packet::kUnopened) {
    in.voice.complain(true, "Can not read file %s\n", path.c_str());
  } else if (packet.ending == PacketFile::Ending::kReadError || !packet.whole) {
    // A packet cut short (by a read error, a tosser that died or is still
    // writing) or holding what could not be read is read again by the
    // next run: its links merge with those read now.
    in.voice.complain(true, "Can not read file %s\n", path.c_str());
  } else if (packetFile && packet.ending == PacketFile::Ending::kIntact && in.settings.killPackets) {
    found.packetsRead.push_back(PacketRead{path, packet.identity});
  }
}

}  // namespace

// An area's merger from its first message to the scan's end, its loops,
// its groups of messages of the window being merged, in list order, and
// room for their links while they are merged.
struct WindowScan::AreaState {
  struct Group {
    std::uint32_t file;      // in the window
    std::uint32_t messages;  // in the file's areas
  };
  std::unique_ptr<AreaMerger> merger;
  std::unique_ptr<LoopRecorder> loops;
  std::vector<Group> groups;
  std::size_t pendingLinks = 0;
  std::vector<MessageLinks> pending;
};

struct WindowScan::Window {
  std::size_t first = 0;  // in the list of names
  std::vector<ScannedFile> files;
  std::vector<std::size_t> touched;  // the areas its messages go to
};

WindowScan::WindowScan(const ScanInput &in, const MergeMethod &merge, const std::string &directory,
                       const std::vector<std::string> &names, unsigned threads)
    : in_(in),
      merge_(merge),
      directory_(directory),
      names_(names),
      threads_(threads),
      areasByTag_(in.areas),
      areas_(static_cast<std::size_t>(in.areas.count)) {
  for (unsigned t = 0; t < std::max(threads, 1u); t++) {
    parsers_.emplace_back(new PacketParser(in, areasByTag_, merge, directory));
    freeParsers_.push_back(parsers_.back().get());
  }
}

WindowScan::~WindowScan() = default;

void WindowScan::scanAll(ScanResult &found) {
  Window merging, parsing;
  for (std::size_t next = 0;;) {
    std::size_t count = std::min(kWindowFiles, names_.size() - next);
    if (count == 0 && merging.touched.empty()) break;
    parsing.first = next;
    parsing.files.resize(count);
    next += count;
    step(merging, parsing);
    for (std::size_t area : merging.touched) {
      areas_[area].groups.clear();
      areas_[area].pendingLinks = 0;
    }
    merging.touched.clear();
    take(parsing, found);
    std::swap(merging, parsing);
  }
}

// The merges of one window and the parsing of the next as one loop; they
// touch nothing of each other's: the parsers only read the areas' tags,
// days to keep and roots. The largest merges are begun first.
void WindowScan::step(Window &merging, Window &parsing) {
  std::sort(merging.touched.begin(), merging.touched.end(), [this](std::size_t a, std::size_t b) {
    return areas_[a].pendingLinks > areas_[b].pendingLinks ||
           (areas_[a].pendingLinks == areas_[b].pendingLinks && a < b);
  });
  std::size_t merges = merging.touched.size();
  parallelFor(merges + parsing.files.size(), threads_, [&](std::size_t item) {
    if (item < merges)
      mergeArea(merging.touched[item], merging);
    else
      parse(names_[parsing.first + item - merges], parsing.files[item - merges]);
  });
}

void WindowScan::parse(const std::string &name, ScannedFile &out) {
  PacketParser *parser;
  {
    std::lock_guard<std::mutex> hold(parsersLock_);
    parser = freeParsers_.back();
    freeParsers_.pop_back();
  }
  // Put back however the parse ends; the list never outgrows the room it
  // had when full, so putting back allocates nothing.
  struct PutBack {
    WindowScan &scan;
    PacketParser *parser;
    ~PutBack() {
      std::lock_guard<std::mutex> hold(scan.parsersLock_);
      scan.freeParsers_.push_back(parser);
    }
  } putBack{*this, parser};
  parser->parse(name, out);
}

void WindowScan::mergeArea(std::size_t slot, const Window &window) {
  AreaState &state = areas_[slot];
  const Area &area = *in_.areas[static_cast<int>(slot)];
  state.pending.clear();
  for (const AreaState::Group &group : state.groups) {
    const ScannedFile &file = window.files[group.file];
    const ScannedFile::AreaMessages &messages = file.areas[group.messages];
    for (std::uint32_t m = messages.first; m < messages.first + messages.count; m++) {
      const ScannedFile::Message &message = file.messages[m];
      const LinkPair *links = file.links.data() + message.first;
      if (message.mayLoop) state.loops->record(area, links, message.count);
      state.pending.push_back(MessageLinks{links, message.count});
    }
  }
  state.merger->merge(state.pending.data(), state.pending.size(), in_.today.dayNumber);
}

void WindowScan::take(Window &window, ScanResult &found) {
  for (std::size_t f = 0; f < window.files.size(); f++) {
    const ScannedFile &file = window.files[f];
    for (const ScannedFile::Packet &packet : file.packets)
      takePacket(in_, found, directory_, names_[window.first + f], packet);
    for (std::size_t g = 0; g < file.areas.size(); g++) {
      const ScannedFile::AreaMessages &messages = file.areas[g];
      AreaState &state = areas_[messages.areaPlace];
      if (state.groups.empty()) window.touched.push_back(messages.areaPlace);
      if (!state.merger) {
        state.merger = merge_.merger(*messages.area);
        state.loops.reset(new LoopRecorder);
      }
      state.groups.push_back(AreaState::Group{static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(g)});
      state.pendingLinks += messages.links;
    }
  }
}

void WindowScan::handLoops(LoopRecorder &loops) {
  for (AreaState &state : areas_)
    if (state.loops) loops.absorb(*state.loops);
}
