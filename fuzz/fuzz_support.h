// Helpers shared by the fuzz targets: the clock of their runs, a scratch
// directory, streams over the input's bytes, the split of one input into
// several files, and the check that turns a broken property into a
// finding.
#ifndef ETRAIL_FUZZ_FUZZ_SUPPORT_H
#define ETRAIL_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace fuzz {

// Aborts with the failed condition and its place, so that a property the
// code under test breaks is a finding like a crash.
#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : ::fuzz::checkFailed(#condition, __FILE__, __LINE__))
[[noreturn]] void checkFailed(const char *condition, const char *file, int line);

// The moment that the runs of the fuzz targets take as now, so that an
// input replays the same on any day; the seeds date their links from its
// local day as the runs do (22 December 2026, noon UTC).
constexpr std::time_t kFuzzNow = 1797940800;

// A directory of this process, in memory where the system offers one
// (/dev/shm), made on the first call and removed with its content at
// exit. Returns its absolute path.
const std::string &scratchDir();

// Makes the scratch directory current for as long as it lives; the
// fuzzer itself reads its corpus by relative names, so the directory
// must be current only while an input runs.
class InScratch {
 public:
  InScratch();
  ~InScratch();
  InScratch(const InScratch &) = delete;
  InScratch &operator=(const InScratch &) = delete;

 private:
  std::string previous_;
};

// Removes every file of the scratch directory, keeping the directory.
void clearScratch();

// A stream that reads (and, with "r+b", writes) bytes in place; an empty
// text gives an empty stream. bytes must outlive the stream. Null only
// when the system cannot open a stream at all.
std::FILE *memoryStream(std::string &bytes, const char *mode);

// The separator between the parts of an input that stands for several
// files.
extern const char kPartSeparator[];

// The input cut at every separator into at most maxParts parts; the last
// part keeps any further separators.
std::vector<std::string> splitParts(const std::uint8_t *data, std::size_t size, std::size_t maxParts);

// The input up to its first NUL, as a NUL-terminated text.
std::string textOf(const std::uint8_t *data, std::size_t size);

// Whole files, bytes unchanged; an unreadable file reads as empty.
void writeBytes(const std::string &name, const std::string &bytes);
std::string readBytes(const std::string &name);
bool exists(const std::string &name);
void makeDirectory(const std::string &name);

}  // namespace fuzz

#endif
