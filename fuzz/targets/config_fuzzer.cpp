// readConfig on arbitrary bytes. A log is open before the configuration
// is read, so that a Log line, which counts only while none is open,
// never creates or appends to a file named by the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/config.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/run_state.h"
#include "lib/log.h"
#include "lib/str.h"
#include "tests/support/file_systems.h"

namespace {

// Every area that the reader made has a tag of 1 to 99 characters
// without white space, and nothing loaded yet.
void checkAreas(const Run &run) {
  for (int i = 0; i < run.areas.count; i++) {
    const Area &area = *run.areas[i];
    std::size_t length = area.tag.size();
    FUZZ_CHECK(length >= 1 && length <= 99);
    for (std::size_t c = 0; c < length; c++) FUZZ_CHECK(!isSpace(area.tag[c]));
    FUZZ_CHECK(area.links.empty() && area.dbFile == nullptr && area.newCount == 0 && area.deletedCount == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::InputRun input;
  Run &run = input.run;
  Log *log = new Log(input.files, "/dev/null", 0, nullptr);
  run.logFile.reset(log);
  etest::MemoryFile config(std::string(reinterpret_cast<const char *>(data), size));
  readConfig(config, run);
  FUZZ_CHECK(run.logFile.get() == log);
  FUZZ_CHECK(run.settings.shift >= 1);
  checkAreas(run);
  return 0;
}
