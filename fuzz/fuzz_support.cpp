/*
 * Gives a fuzz run a private directory, turns raw input bytes into streams, texts or parts, and
 * aborts the process when a check fails. The directory comes into being the first time
 * scratchDir() is called; InScratch and clearScratch() go through that same call, so neither needs
 * any set-up. The file helpers take names as given, so a relative name lands in the scratch
 * directory while an InScratch is alive.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

void removeScratch() {
  std::error_code ignored;
  fs::remove_all(scratchDir(), ignored);
}

std::string makeScratch() {
  std::error_code ignored;
  fs::path base = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
  // Process ids are reused, so whatever an earlier process left under this name is removed before
  // the directory is made.
  fs::path dir = base / ("etrail-fuzz-" + std::to_string(getpid()));
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace

const char kPartSeparator[] = "\n=====\n";

void checkFailed(const char *condition, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

const std::string &scratchDir() {
  static const std::string dir = makeScratch();
  // Registered after dir is built, so at exit the handler runs before dir is destroyed and can
  // still read the path.
  static const bool registered = std::atexit(removeScratch) == 0;
  (void)registered;
  return dir;
}

InScratch::InScratch() : previous_(fs::current_path().string()) { fs::current_path(scratchDir()); }

InScratch::~InScratch() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

void clearScratch() {
  std::error_code ignored;
  for (const fs::directory_entry &entry : fs::directory_iterator(scratchDir(), ignored))
    fs::remove_all(entry.path(), ignored);
}

std::FILE *memoryStream(std::string &bytes, const char *mode) {
  // fmemopen may refuse a size of zero, so an empty buffer is served by /dev/null.
  if (bytes.empty()) return std::fopen("/dev/null", mode);
  return fmemopen(&bytes[0], bytes.size(), mode);
}

std::vector<std::string> splitParts(const std::uint8_t *data, std::size_t size, std::size_t maxParts) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> parts;
  std::size_t at = 0;
  const std::size_t separatorLength = std::strlen(kPartSeparator);
  // With maxParts 3, four pieces a, b, c and d give a, b, and c with d still joined by their
  // separator. Even an empty input gives one part.
  while (parts.size() + 1 < maxParts) {
    std::size_t next = input.find(kPartSeparator, at);
    if (next == std::string::npos) break;
    parts.push_back(input.substr(at, next - at));
    at = next + separatorLength;
  }
  parts.push_back(input.substr(at));
  return parts;
}

std::string textOf(const std::uint8_t *data, std::size_t size) {
  const void *nul = std::memchr(data, 0, size);
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(nul) - data) : size;
  return std::string(reinterpret_cast<const char *>(data), length);
}

void writeBytes(const std::string &name, const std::string &bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails this late still shows in the test below.
  out.close();
  if (!out) checkFailed("the scratch file could be written", __FILE__, __LINE__);
}

std::string readBytes(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string &name) {
  std::error_code ignored;
  return fs::exists(name, ignored);
}

void makeDirectory(const std::string &name) {
  std::error_code ignored;
  fs::create_directories(name, ignored);
}

}  // namespace fuzz
