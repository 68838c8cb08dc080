/*
 * Compares each area's links and recorded loops with what was told before, and builds both the
 * events and the state that follows from them. findEvents walks the configured areas and hands
 * each one that was read to areaEvents, with a copy of its old record to update; the collected
 * records replace told.areas at the end. areaEvents settles the feeds first, then the loops, then
 * the silence of the area as a whole.
 */
#include "alerts/event_finder.h"

#include <algorithm>
#include <map>

#include "lib/net_node.h"

namespace {

SystemKey keyOf(std::int16_t net, std::int16_t node) { return packNetNode(net, node); }

// A day after today gives false instead of letting the unsigned difference wrap. With today 100
// and days 3, day 97 is long since and day 98 is not.
bool longSince(std::uint32_t day, std::uint32_t today, int days) {
  return day <= today && today - day >= static_cast<std::uint32_t>(days);
}

void areaEvents(const Area &area, const NetNode &root, const LoopRecorder *loops, std::uint32_t today, int days,
                bool known, ToldArea &told, std::vector<AlertEvent> &out) {
  const SystemKey rootKey = keyOf(static_cast<std::int16_t>(root.net), static_cast<std::int16_t>(root.node));
  std::map<SystemKey, std::uint32_t> feeds;  // the newest day each was seen
  std::uint32_t newest = 0;
  for (const Link &link : area.links) {
    // Every link counts as mail in the area, but only those into the root are feeds, so this comes
    // before the test that skips the others.
    newest = std::max(newest, link.lastSeen);
    if (keyOf(link.toNet, link.toNode) != rootKey) continue;
    std::uint32_t &seen = feeds[keyOf(link.fromNet, link.fromNode)];
    seen = std::max(seen, link.lastSeen);
  }
  told.tag = area.tag;
  AlertEvent event{AlertEvent::Kind::kFeedStopped, area.tag, "", 0, ""};
  // Held apart because one pass finds the kinds mixed, while stopped feeds are to come first.
  std::vector<AlertEvent> back, fresh;
  std::map<SystemKey, bool> nowKnown;
  for (const auto &feed : feeds) {
    bool stopped = longSince(feed.second, today, days);
    auto before = told.feeds.find(feed.first);
    event.system = ToldState::systemText(feed.first);
    event.day = feed.second;
    if (stopped && (before == told.feeds.end() || !before->second)) {
      event.kind = AlertEvent::Kind::kFeedStopped;
      out.push_back(event);
    } else if (!stopped && before != told.feeds.end() && before->second) {
      event.kind = AlertEvent::Kind::kFeedBack;
      back.push_back(event);
    } else if (!stopped && before == told.feeds.end() && known) {
      event.kind = AlertEvent::Kind::kNewFeed;
      event.day = 0;
      fresh.push_back(event);
    }
    nowKnown[feed.first] = stopped;
  }
  // A feed that no longer has a link drops out here without an event; if it comes back live later,
  // it is told as new.
  told.feeds = std::move(nowKnown);
  out.insert(out.end(), back.begin(), back.end());
  out.insert(out.end(), fresh.begin(), fresh.end());

  // A loop not seen for longer than the area keeps links is told anew.
  for (auto loop = told.loops.begin(); loop != told.loops.end();)
    loop = longSince(loop->second, today, std::max(area.keepDays, 0) + 1) ? told.loops.erase(loop) : std::next(loop);
  if (const std::vector<LoopRecorder::Loop> *seen = loops ? loops->loopsOf(area) : nullptr) {
    for (const LoopRecorder::Loop &loop : *seen) {
      // emplace leaves an existing entry alone, so inserted.second is true only for a loop not
      // remembered, or forgotten just above. The day is renewed either way.
      auto inserted = told.loops.emplace(loopKey(loop), today);
      inserted.first->second = today;
      if (inserted.second) out.push_back(AlertEvent{AlertEvent::Kind::kLoop, area.tag, "", 0, LoopRecorder::text(loop)});
    }
  }

  // An area first seen without mail counts its silence from today.
  told.lastMail = std::max(told.lastMail, known || newest ? newest : today);
  // Silence is told once, when quiet turns true. Newer mail clears the flag, so that a later
  // silence is told again.
  bool quiet = longSince(told.lastMail, today, days);
  if (quiet && !told.quiet) out.push_back(AlertEvent{AlertEvent::Kind::kNoMail, area.tag, "", told.lastMail, ""});
  told.quiet = quiet;
}

}  // namespace

std::string loopKey(const LoopRecorder::Loop &loop) {
  std::vector<std::uint32_t> cycle(loop.systems.begin(), loop.systems.end() - (loop.systems.empty() ? 0 : 1));
  if (cycle.empty()) return std::string();
  std::size_t n = cycle.size(), best = 0;
  // Looks for the rotation that sorts first, comparing beyond the first system because one may
  // occur twice. A cycle 1/5 1/3 1/9 starts at 1/3 and gives "1/3 1/9 1/5 1/3".
  for (std::size_t start = 1; start < n; start++) {
    if (cycle[start] > cycle[best]) continue;
    for (std::size_t i = 0; i < n; i++) {
      std::uint32_t a = cycle[(start + i) % n], b = cycle[(best + i) % n];
      if (a == b) continue;
      if (a < b) best = start;
      break;
    }
  }
  std::string key;
  for (std::size_t i = 0; i <= n; i++) key += (i ? " " : "") + ToldState::systemText(cycle[(best + i) % n]);
  return key;
}

std::vector<AlertEvent> findEvents(const tArray<Area> &areas, const NetNode &defaultRoot, const LoopRecorder *loops,
                                   std::uint32_t today, int days, ToldState &told) {
  std::vector<AlertEvent> events;
  std::map<std::int32_t, ToldArea> next;
  for (int i = 0; i < areas.count; i++) {
    const Area &area = *areas[i];
    auto before = told.areas.find(area.number);
    bool known = before != told.areas.end();
    ToldArea record = known ? before->second : ToldArea();
    if (!area.unread) areaEvents(area, area.root ? *area.root : defaultRoot, loops, today, days, known, record, events);
    // An unread area without a record gets none, so it still counts as first seen once it is read
    // and its feeds are not called new.
    if (known || !area.unread) next[area.number] = std::move(record);
  }
  told.areas = std::move(next);
  return events;
}
