// A link database loaded from arbitrary bytes (byte 0 picks keepDays, the
// rest is the file), then written back. Loading keeps exactly the whole
// records young enough, in file order; the file written back holds
// exactly their bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/run_state.h"
#include "linkdb/database.h"
#include "tests/support/file_systems.h"

namespace {

// The first input byte modulo 8 indexes this table, so its length and that 8 must change together.
// The loader's age test is modelled in unsigned arithmetic, so 0 drops every record, while -1
// becomes 4294967295 and drops only an age of exactly that.
const std::int32_t kKeepDays[] = {30, 0, 1, -1, 365, 2147483647, -2147483647 - 1, 7};
constexpr std::size_t kRecord = 12;

std::uint32_t little32(const std::string &s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// Values from 0x8000 up have 0x10000 taken off before the narrowing, so the cast always gets a
// number that fits: bytes FF FF give 65535 - 65536 = -1.
std::int16_t little16(const std::string &s, std::size_t at) {
  unsigned v = static_cast<unsigned char>(s[at]) | static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
  return static_cast<std::int16_t>(v < 0x8000 ? static_cast<int>(v) : static_cast<int>(v) - 0x10000);
}

bool sameLink(const Link &link, const std::string &file, std::size_t at) {
  return link.toNet == little16(file, at) && link.toNode == little16(file, at + 2) &&
         link.fromNet == little16(file, at + 4) && link.fromNode == little16(file, at + 6) &&
         link.lastSeen == little32(file, at + 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::InScratch inScratch;
  fuzz::InputRun input;
  Run &run = input.run;
  std::int32_t keepDays = kKeepDays[data[0] % 8];
  const std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
  Area &area = input.addArea(7, "MY.ECHO", keepDays);
  area.dbFile.reset(new etest::MemoryFile(file));

  int dropped = -1;
  FUZZ_CHECK(loadLinks(area, run.today, dropped));
  std::string kept;
  int expectedDropped = 0;
  // A tail shorter than a record counts neither as kept nor as dropped: 30 bytes hold two records
  // and 6 ignored bytes.
  for (std::size_t at = 0; at + kRecord <= file.size(); at += kRecord) {
    // The subtraction wraps, so a record dated tomorrow has age 4294967295 and counts as too old.
    // With keepDays 30, age 29 is kept and age 30 dropped.
    std::uint32_t age = run.today.dayNumber - little32(file, at + 8);
    if (age < static_cast<std::uint32_t>(keepDays)) {
      // The bytes kept so far, divided by the record size, give the index of the next expected
      // link; its existence is checked before it is read.
      FUZZ_CHECK(area.links.size() > kept.size() / kRecord);
      FUZZ_CHECK(sameLink(area.links[kept.size() / kRecord], file, at));
      kept += file.substr(at, kRecord);
    } else {
      expectedDropped++;
    }
  }
  // The loop proves only that the expected links are there; this rules out extra ones behind them.
  FUZZ_CHECK(area.links.size() == kept.size() / kRecord);
  FUZZ_CHECK(dropped == expectedDropped && area.deletedCount == dropped && run.totalDeleted() == dropped);

  FUZZ_CHECK(writeLinks(area, run.files));
  FUZZ_CHECK(area.dbFile == nullptr);
  FUZZ_CHECK(fuzz::readBytes("7.lkd") == kept);
  FUZZ_CHECK(!fuzz::exists("7.lkn"));
  return 0;
}
