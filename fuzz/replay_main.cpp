// Replays inputs through a fuzz target without libFuzzer: every argument
// is a file, or a directory whose files (names starting with "." aside)
// are replayed in name order. A target that finds a fault aborts, so the
// replay fails; a missing argument fails it too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsOf(const fs::path &arg) {
  std::vector<fs::path> inputs;
  if (!fs::is_directory(arg)) return {arg};
  for (const fs::directory_entry &entry : fs::directory_iterator(arg))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

void replay(const fs::path &input) {
  std::ifstream in(input, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", input.string().c_str(), bytes.size());
  // As libFuzzer does, an empty input still comes with a valid pointer.
  static const std::uint8_t kNothing = 0;
  const std::uint8_t *data = bytes.empty() ? &kNothing : reinterpret_cast<const std::uint8_t *>(bytes.data());
  LLVMFuzzerTestOneInput(data, bytes.size());
}

}  // namespace

int main(int argc, char **argv) {
  // A target may change the working directory: every input is found
  // before the first one runs.
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; i++) {
    fs::path arg = fs::absolute(argv[i]);
    if (!fs::exists(arg)) {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 1;
    }
    for (const fs::path &input : inputsOf(arg)) inputs.push_back(input);
  }
  for (const fs::path &input : inputs) replay(input);
  std::size_t replayed = inputs.size();
  std::fprintf(stderr, "%zu inputs replayed without a finding\n", replayed);
  return 0;
}
