// A loops file read from arbitrary bytes. What is accepted keeps every rule
// of the format and is exactly the bytes that writing those loops gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "linkdb/loop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<StoredLoop> loops;
  if (!parseLoops(data, size, loops)) {
    FUZZ_CHECK(loops.empty());
    return 0;
  }
  FUZZ_CHECK(loopBytes(loops) == std::string(reinterpret_cast<const char *>(data), size));
  FUZZ_CHECK(loops.size() <= LoopRecorder::kMostLoops);
  std::size_t systems = 0;
  for (const StoredLoop &loop : loops) {
    FUZZ_CHECK(loop.systems.size() >= 3 && loop.systems.front() == loop.systems.back() && loop.messages > 0);
    for (std::size_t i = 1; i < loop.systems.size(); i++) FUZZ_CHECK(loop.systems[i] != loop.systems[i - 1]);
    systems += loop.systems.size();
  }
  FUZZ_CHECK(systems <= LoopRecorder::kMostSystems);
  return 0;
}
