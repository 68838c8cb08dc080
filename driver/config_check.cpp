/*
 * Judges a configuration ahead of a run and lists what the run would ignore, refuse or fail at.
 * checkConfig starts from the findings made while reading and adds those that take a wider look:
 * settings that clash, areas that share a tag or number, directories and files that cannot be
 * used. The run's directory is judged first, because the probes of files make sense only from
 * inside it. The areas and reading.areaLines are used side by side, entry i of one belonging to
 * entry i of the other. The result is ordered by line, ready for printFindings.
 */
#include "driver/config_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "alerts/netmail_outbox.h"
#include "alerts/outbox.h"
#include "driver/status.h"
#include "linkdb/bundle.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

std::string decimal(int n) { return std::to_string(n); }

// Makes tags that differ only in ASCII case equal as keys.
std::string lowered(const char *text) {
  std::string out(text);
  for (char &c : out) c = ascii::lower(c);
  return out;
}

// The areas that share a key, group by group, each group's areas in
// configuration order. Sorted rather than compared pairwise: a hub may
// carry hundreds of thousands of areas.
template <typename Key>
void forEachShared(const tArray<Area> &areas, Key key, const std::function<void(const std::vector<int> &)> &group) {
  // decltype asks only for the type of the key and does not evaluate areas[0], so an empty list is
  // allowed. The index behind the key breaks ties in the sort and so keeps a group in
  // configuration order: tags b, a, b give (a,1), (b,0), (b,2), and group gets 0 and 2.
  std::vector<std::pair<decltype(key(*areas[0])), int>> keyed;
  for (int i = 0; i < areas.count; i++) keyed.emplace_back(key(*areas[i]), i);
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> members;
  for (std::size_t i = 0; i < keyed.size(); i++) {
    members.push_back(keyed[i].second);
    // The bound is tested first, which also closes the last group. A key that occurs once leaves a
    // list of one, which is dropped.
    if (i + 1 < keyed.size() && keyed[i + 1].first == keyed[i].first) continue;
    if (members.size() > 1) group(members);
    members.clear();
  }
}

// Messages of a tag go to the area configured last; an area number
// configured twice stops the run.
void sharedTagsAndNumbers(const Run &run, const ConfigReading &reading, std::vector<ConfigFinding> &out) {
  if (run.areas.count < 2) return;
  const std::vector<int> &lines = reading.areaLines;
  forEachShared(run.areas, [](const Area &a) { return lowered(a.tag.c_str()); }, [&](const std::vector<int> &group) {
    // The highest index is the area configured last. The others get a finding each: areas 1, 4 and
    // 6 with one tag give findings for 1 and 4, both naming the line of 6.
    int last = group.back();
    for (int i : group)
      if (i != last)
        out.push_back(ConfigFinding{lines[i], std::string("area ") + run.areas[i]->tag +
                                                  " shares its tag with the area of line " + decimal(lines[last]) +
                                                  ", which gets all its messages: this one stays empty"});
  });
  forEachShared(run.areas, [](const Area &a) { return a.number; }, [&](const std::vector<int> &group) {
    // Starts at the second area: the first keeps its number, and each one that repeats it gets a
    // finding that points back to the first.
    for (std::size_t i = 1; i < group.size(); i++)
      out.push_back(ConfigFinding{lines[group[i]], "area number " + decimal(run.areas[group[i]]->number) +
                                                       " is also that of line " + decimal(lines[group[0]]) +
                                                       ": the run stops (" + statusName(Status::kDuplicateArea) + ")"});
  });
}

void packetDirectory(const ConfigReading &reading, const Run &run, std::vector<ConfigFinding> &out) {
  std::string dir = run.settings.packetDir;
  std::vector<std::string> names;
  // An empty directory is shown in words, and probed below as the separator alone.
  const std::string shown = dir.empty() ? std::string("(the root directory)") : dir;
  // The names themselves are not used; what counts is whether the directory can be listed. Once
  // that has failed, asking whether its packets can be deleted adds nothing.
  if (!run.files.list(platform::directoryPrefix(dir) + "*.pkt", names)) {
    out.push_back(ConfigFinding{reading.packetDirLine, "PktPath " + shown + " can not be read: the run ends with " +
                                                           statusName(Status::kDatabase)});
    return;
  }
  std::string reason;
  // On Unix, deleting a file takes the right to write in its directory, so the directory is probed
  // and not the packets.
  if (run.settings.killPackets && !platform::mayWriteIn(dir.empty() ? std::string(1, platform::kDirSeparator) : dir, reason))
    out.push_back(ConfigFinding{reading.killLine, "KillPkt Yes: the packets of " + shown + " can not be deleted (" +
                                                      reason + "): every run reads them again"});
}

void logFiles(const ConfigReading &reading, const Run &run, std::vector<ConfigFinding> &out) {
  // The line of the Log that would be used; 0 as long as none has passed, since lines count from
  // 1.
  int opened = 0;
  for (const ConfigReading::Step &step : reading.steps) {
    if (!step.log) continue;
    if (opened) {
      out.push_back(ConfigFinding{step.line, "a second Log: ignored, the log is that of line " + decimal(opened)});
      continue;
    }
    std::string reason;
    if (platform::mayAppend(step.text.c_str(), reason))
      opened = step.line;
    else
      out.push_back(ConfigFinding{step.line, "Log " + step.text + " can not be opened (" + reason + ")"});
  }
  if (run.settings.loops && !opened)
    out.push_back(ConfigFinding{reading.loopsLine, "Loops Yes without a Log that opens: the loops are written nowhere"});
}

// Without a root of its own and without a valid Address an area's tree
// grows from 0/0. Named once, at the first such area: a hub may carry
// hundreds of thousands.
void areasWithoutRoot(const ConfigReading &reading, const Run &run, std::vector<ConfigFinding> &out) {
  // With Inbound Yes the same lack stops the run, which settingsTogether tells instead.
  if (reading.addressGiven || run.settings.inbound) return;
  int first = -1, count = 0;
  // count rises only for areas without a root, because && skips it for the others, and first is
  // set at the first of them. Three such areas are told as that one "and 2 other areas".
  for (int i = 0; i < run.areas.count; i++)
    if (!run.areas[i]->root && count++ == 0) first = i;
  if (!count) return;
  std::string others = count > 1 ? " and " + decimal(count - 1) + (count > 2 ? " other areas" : " other area") : "";
  out.push_back(ConfigFinding{reading.areaLines[static_cast<std::size_t>(first)],
                              std::string("area ") + run.areas[first]->tag + others +
                                  " without a root, and no valid Address: the trees grow from 0/0"});
}

// Whether a run could put its alerts where the configuration says.
void alertPlace(const ConfigReading &reading, const Run &run, std::vector<ConfigFinding> &out) {
  const AlertSettings &alerts = reading.alerts;
  if (!alerts.on()) return;
  std::string reason;
  if (alerts.place == AlertSettings::Place::kNetmail) {
    if (!platform::mayAppend(inDirectory(alerts.directory, NetmailOutbox::kStagedName).c_str(), reason))
      out.push_back(ConfigFinding{reading.alertPlaceLine, "AlertNetmail " + alerts.directory +
                                                              " can not be written (" + reason +
                                                              "): the alerts are not told"});
    return;
  }
  // Each of the five files must exist and take writing. The first that fails ends the check, so
  // there is one finding at most. Existence is asked first, so that a missing file is told as
  // missing and not as one that can not be written.
  for (const char *name : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
    std::string path = inDirectory(alerts.directory, name);
    std::vector<std::string> found;
    run.files.list(path, found);
    if (found.empty()) reason = "no " + std::string(name);
    else if (!platform::mayAppend(path.c_str(), reason)) reason = name + std::string(": ") + reason;
    if (reason.empty()) continue;
    out.push_back(ConfigFinding{reading.alertPlaceLine, "AlertHudson " + alerts.directory +
                                                            " is not a Hudson base that can be written (" + reason +
                                                            "): the alerts are not told"});
    return;
  }
}

// Looks at values alone and probes no file, so it can be called even when the run's directory can
// not be entered.
void alertSettings(const ConfigReading &reading, std::vector<ConfigFinding> &out) {
  // A name of exactly kAlertToMax characters passes; a longer one is shown as it looks when cut to
  // that length.
  if (reading.alerts.to.size() > kAlertToMax)
    out.push_back(ConfigFinding{reading.alertToLine, "AlertTo " + reading.alerts.to + " is longer than " +
                                                         decimal(static_cast<int>(kAlertToMax)) +
                                                         " characters: the message is to " +
                                                         reading.alerts.to.substr(0, kAlertToMax)});
  if (reading.alerts.on() && !reading.addressGiven)
    out.push_back(ConfigFinding{reading.alertPlaceLine,
                                "alerts need a valid Address, from which they are sent: none are told"});
}

void settingsTogether(const ConfigReading &reading, const Run &run, std::vector<ConfigFinding> &out) {
  const RunSettings &s = run.settings;
  if (s.inbound && s.killPackets)
    out.push_back(ConfigFinding{std::max(reading.inboundLine, reading.killLine),
                                "Inbound Yes with KillPkt Yes deletes the packets of the tosser's inbound, "
                                "unless PktPath is a copy of it"});
  if (reading.inboundWithoutAddress(s, run.areas))
    out.push_back(ConfigFinding{reading.inboundLine,
                                "Inbound Yes needs a valid Address for the areas without a root: the run refuses "
                                "to start (" +
                                    statusName(Status::kNoAddress) + ")"});
  if (s.inbound && s.renameBadPackets)
    out.push_back(ConfigFinding{reading.badPacketLine,
                                "BadPkt Rename has no effect with Inbound Yes: the tosser owns the inbound"});
  if (s.bundles && s.killPackets && Bundle::supported())
    out.push_back(ConfigFinding{std::max(reading.bundlesLine, reading.killLine),
                                "Bundles Yes with KillPkt Yes: bundles are never deleted, each run reads those left "
                                "again"});
  // Needs the setting as it was written: applyConfig switches bundles off where they are not
  // supported, and after that this test would find nothing to tell.
  if (s.bundles && !Bundle::supported())
    out.push_back(ConfigFinding{reading.bundlesLine, std::string("Bundles Yes: ") + Bundle::kNotSupported +
                                                         ", only the packet files are read"});
  if (run.areas.count == 0)
    out.push_back(ConfigFinding{0, "no area defined: the run stops (" + statusName(Status::kNoAreas) + ")"});
}

// False when the run stops for its directory.
bool runDirectory(const ConfigReading &reading, const RunDirectory &dir, std::vector<ConfigFinding> &out) {
  // 0 when no WorkDir was written; the findings then belong to the file as a whole.
  const int line = reading.workDirLine;
  // Asked before entered, so that a refused link is told by its name and not merely as a directory
  // that can not be entered.
  if (!dir.refusedLink.empty()) {
    out.push_back(ConfigFinding{line, "WorkDir " + reading.workDir + ": not following link " + dir.refusedLink +
                                          ", another user's link in a directory others can write: the run stops "
                                          "(" +
                                          statusName(Status::kDatabase) + ")"});
    return false;
  }
  if (!dir.entered) {
    out.push_back(ConfigFinding{line, "WorkDir " + reading.workDir + " can not be entered: the run stops (" +
                                          statusName(Status::kUsage) + ")"});
    return false;
  }
  // From here on the directory has been entered, so the result is true although these findings
  // name a stop as well: files can still be probed. Both findings may be told together.
  if (!dir.owner.empty())
    out.push_back(ConfigFinding{line, dir.name + " belongs to " + dir.owner + ": a run as root stops (" +
                                          statusName(Status::kOtherUsersDirectory) + "); run etrail as " + dir.owner});
  if (!dir.notWritable.empty())
    out.push_back(ConfigFinding{line, dir.name + " can not be written (" + dir.notWritable + "): the run stops (" +
                                          statusName(Status::kNoLock) + ")"});
  return true;
}

}  // namespace

std::vector<ConfigFinding> checkConfig(const ConfigReading &reading, const Run &run, const RunDirectory &dir) {
  std::vector<ConfigFinding> found = reading.findings;
  // Without the run's directory, relative names would be looked up in some other place, so
  // packets, logs and alert files are then left unprobed. The checks further down need no
  // directory.
  if (runDirectory(reading, dir, found)) {
    if (run.settings.scanPackets) packetDirectory(reading, run, found);
    logFiles(reading, run, found);
    alertPlace(reading, run, found);
  }
  alertSettings(reading, found);
  sharedTagsAndNumbers(run, reading, found);
  areasWithoutRoot(reading, run, found);
  settingsTogether(reading, run, found);
  std::stable_sort(found.begin(), found.end(),
                   [](const ConfigFinding &a, const ConfigFinding &b) { return a.line < b.line; });
  return found;
}

void printFindings(std::FILE *out, const std::string &fileName, const std::vector<ConfigFinding> &findings) {
  for (const ConfigFinding &f : findings) {
    if (f.line > 0)
      std::fprintf(out, "%s:%d: %s\n", fileName.c_str(), f.line, f.text.c_str());
    else
      std::fprintf(out, "%s: %s\n", fileName.c_str(), f.text.c_str());
  }
  // Empties the buffer, so that the findings are out before anything is written to another stream.
  std::fflush(out);
}
