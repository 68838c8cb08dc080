// A packet file fed to the packet scanner with a small area table: the
// scanner must never crash or read outside its buffers, must delete
// nothing itself, must name for deletion once the run is safe (KillPkt)
// exactly the files that pass the packet checks and are whole, and must
// merge links without twins.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/run_state.h"
#include "lib/log.h"
#include "driver/packet_scan.h"

namespace {

unsigned word(const std::uint8_t *p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }

// The packet checks, restated from the format: at least a header long, a
// closing zero word, month at most 12, day 1 to 31, packet type 2.
bool passesChecks(const std::uint8_t *data, std::size_t size) {
  if (size < 58 || word(data + size - 2) != 0) return false;
  return word(data + 6) <= 12 && word(data + 8) >= 1 && word(data + 8) <= 31 && word(data + 18) == 2;
}

// Whole, restated from the format: from behind the header, messages of
// type 2, each a 14-byte header and five NUL-terminated strings, then the
// closing zero word with nothing but zero bytes behind it.
bool whole(const std::uint8_t *data, std::size_t size) {
  std::size_t at = 58;
  for (;;) {
    if (size - at < 2) return false;
    unsigned type = word(data + at);
    if (type == 0) {
      for (at += 2; at < size; at++)
        if (data[at] != 0) return false;
      return true;
    }
    if (type != 2 || size - at < 14) return false;
    at += 14;
    for (int i = 0; i < 5; i++) {
      while (at < size && data[at] != 0) at++;
      if (at == size) return false;
      at++;
    }
  }
}

void configure(fuzz::InputRun &input) {
  Run &run = input.run;
  run.logFile.reset(new Log(input.files, "/dev/null", 0, nullptr));
  run.settings.debugLevel = 7;
  run.settings.killPackets = 1;
  run.settings.packetDir = fuzz::scratchDir();
  input.addArea(1, "MY.ECHO", 30);
  input.addArea(2, "FIDO.SYSOP", 0);
  input.addArea(3, "NET.CHAT", -1);
  input.addArea(4, "my.echo", 365);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string packet = fuzz::scratchDir() + "/in.pkt";
  fuzz::writeBytes(packet, std::string(reinterpret_cast<const char *>(data), size));
  {
    fuzz::InputRun input;
    configure(input);
    const tArray<Area> &areas = input.run.areas;
    // No thread per input: the scan's inline mode gives what its threads do.
    scanPackets(input.run, kInlineScan);
    FUZZ_CHECK(fuzz::exists(packet));
    FUZZ_CHECK((input.run.packetsRead.size() == 1) == (passesChecks(data, size) && whole(data, size)));
    // Of two areas with one tag the later gets the mail; area 1 gets none.
    FUZZ_CHECK(areas[0]->links.size() == 0);
    // A negative keepDays harvests nothing.
    FUZZ_CHECK(areas[2]->links.size() == 0);
    fuzz::checkLinkLists(input.run);
  }
  fuzz::clearScratch();
  return 0;
}
