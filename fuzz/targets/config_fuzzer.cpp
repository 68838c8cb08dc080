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
#include "tests/support/run_settings.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every area that the reader made has a tag of 1 to 99 characters
// without white space, and a root only of its own.
void checkAreas() {
  for (int i = 0; i < areas.count; i++) {
    const Area &area = *areas[i];
    FUZZ_CHECK(area.tag != nullptr);
    std::size_t length = std::strlen(area.tag);
    FUZZ_CHECK(length >= 1 && length <= 99);
    for (std::size_t c = 0; c < length; c++) FUZZ_CHECK(!isSpace(area.tag[c]));
    FUZZ_CHECK(area.links == nullptr && area.dbFile == nullptr && area.newCount == 0 && area.deletedCount == 0);
    FUZZ_CHECK(area.root == nullptr || area.root->children->count == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Log *log = new Log("/dev/null", 0, nullptr);
  logFile = log;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::FILE *config = fuzz::memoryStream(bytes, "rb");
  FUZZ_CHECK(config != nullptr);
  readConfig(config);
  std::fclose(config);
  FUZZ_CHECK(logFile == log);
  FUZZ_CHECK(indentWidth >= 1);
  checkAreas();
  etest::resetSettings();
  return 0;
}
