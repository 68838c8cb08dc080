// addThePath on arbitrary text: byte 0 picks keepDays, byte 1 the day the
// message is seen (relative to today), the rest is the message text. The
// text is harvested twice, as if two copies of the message arrived on
// different days.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/run_state.h"
#include "linkdb/harvest.h"

namespace {

const std::int32_t kKeepDays[] = {30, 0, 1, -1, 365, 2147483647, -2147483647 - 1, 7};

bool hasUnusedKludge(const std::string &text) { return text.find("\r\x01PATH:") != std::string::npos; }

int harvest(const kDate &today, Area &area, const std::string &message, std::int32_t offset, std::string &after) {
  after = message;
  kDate seen = today;
  seen.dayNumber = today.dayNumber + static_cast<std::uint32_t>(offset);
  addThePath(today, area, &after[0], seen);
  return area.links.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  std::int32_t keepDays = kKeepDays[data[0] % 8];
  std::int32_t offset = static_cast<std::int32_t>(data[1] % 5) - 2;
  std::string message = fuzz::textOf(data + 2, size - 2);
  fuzz::InputRun input;
  const kDate &today = input.run.today;
  Area &area = input.addArea(1, "MY.ECHO", keepDays);

  std::string after;
  int first = harvest(today, area, message, offset, after);
  // The age gate: a message older (today minus its day) than keepDays.
  bool firstGated = -static_cast<std::int64_t>(offset) > keepDays;
  bool secondGated = 0 > keepDays;
  FUZZ_CHECK(after.size() == message.size());
  FUZZ_CHECK(hasUnusedKludge(after) == (firstGated && hasUnusedKludge(message)));
  fuzz::checkLinkLists(input.run);

  int second = harvest(today, area, message, 0, after);
  fuzz::checkLinkLists(input.run);
  // The same text gives the same links: a second harvest only refreshes.
  if (!firstGated || secondGated) FUZZ_CHECK(second == first);
  std::uint32_t later = today.dayNumber + static_cast<std::uint32_t>(offset > 0 ? offset : 0);
  for (std::size_t i = 0; i < area.links.size(); i++) {
    std::uint32_t seen = area.links[i].lastSeen;
    if (!firstGated && !secondGated) FUZZ_CHECK(seen == later);
    FUZZ_CHECK(seen == today.dayNumber || seen == today.dayNumber + static_cast<std::uint32_t>(offset));
  }
  return 0;
}
