/*
 * Finds the central directory at a ZIP file's end, collects its members' names and tells whether
 * two stretches of the file overlap. findDirectory searches the file's tail for the end record and
 * settles where the directory lies and by how much offsets shift. readZipDirectory then walks the
 * entries, has readZip64 widen the fields that are full, and turns each member whose local header
 * is in place into a byte span. The spans, sorted, show an overlap in one pass.
 */
#include "linkdb/zip_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50, kEnd64Signature = 0x06064b50, kLocatorSignature = 0x07064b50,
                        kEntrySignature = 0x02014b50, kLocalSignature = 0x04034b50;
constexpr long kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kEntrySize = 46, kLocalSize = 30;
// The comment's length is a 16-bit field, so the end record starts within the last 22 + 65535
// bytes.
constexpr long kLongestComment = 0xffff;
// Real bundles' directories take about a hundred bytes an entry.
constexpr std::uint64_t kLongestDirectory = 16u << 20;

std::uint64_t le(const unsigned char *p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// A short read counts as failure; n of 0 succeeds once the seek does.
bool readAt(platform::File &file, long at, unsigned char *into, long n) {
  if (at < 0 || !file.seek(at, SEEK_SET)) return false;
  return n == 0 || file.read(into, static_cast<std::size_t>(n)) == static_cast<std::size_t>(n);
}

// Where the central directory lies, as libarchive finds it: the last end
// record whose directory ends before it; a directory that does not start
// where the record says shifts every member by as much (data put before
// the archive).
struct Directory {
  long at = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  std::int64_t shift = 0;
};

bool findDirectory(platform::File &file, long size, Directory &found) {
  const long tail = std::min(size, kEndSize + kLongestComment);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
  if (tail < kEndSize || !readAt(file, size - tail, bytes.data(), tail)) return false;
  // Starting 22 bytes before the end keeps each fixed field read below inside the buffer.
  for (long i = tail - kEndSize; i >= 0; i--) {
    const unsigned char *p = bytes.data() + i;
    if (le(p, 4) != kEndSignature) continue;
    const long end = size - tail + i;
    std::uint64_t entries = le(p + 10, 2), directorySize = le(p + 12, 4), offset = le(p + 16, 4);
    long before = end;
    unsigned char locator[kLocatorSize], end64[kEnd64Size];
    // ZIP64 puts its locator directly before the end record. The record it points to replaces all
    // three values, and the directory then has to end before that record instead.
    if (end >= kLocatorSize && readAt(file, end - kLocatorSize, locator, kLocatorSize) &&
        le(locator, 4) == kLocatorSignature) {
      long at = static_cast<long>(le(locator + 8, 8));
      if (le(locator + 8, 8) < static_cast<std::uint64_t>(end) && readAt(file, at, end64, kEnd64Size) &&
          le(end64, 4) == kEnd64Signature) {
        entries = le(end64 + 32, 8);
        directorySize = le(end64 + 40, 8);
        offset = le(end64 + 48, 8);
        before = at;
      }
    }
    if (directorySize > static_cast<std::uint64_t>(before) || offset + directorySize > static_cast<std::uint64_t>(before))
      continue;
    // Counted back from the record, not taken from offset: with before 1000, size 200 and offset
    // 700, the directory is at 800 and the shift is 100, so a member recorded at 0 is looked for
    // at 100.
    found.at = before - static_cast<long>(directorySize);
    found.size = directorySize;
    found.entries = entries;
    found.shift = static_cast<std::int64_t>(found.at) - static_cast<std::int64_t>(offset);
    return true;
  }
  return false;
}

// A member's packed size and local header offset, from the ZIP64 extra
// field where the entry's own fields are full.
void readZip64(const unsigned char *extra, std::size_t length, std::uint64_t usize, std::uint64_t &csize,
               std::uint64_t &offset) {
  for (std::size_t i = 0; i + 4 <= length;) {
    std::size_t id = le(extra + i, 2), n = le(extra + i + 2, 2);
    if (i + 4 + n > length) return;
    if (id == 1) {
      const unsigned char *p = extra + i + 4, *end = p + n;
      // The extra field holds values just for the full fields, in the order usize, csize, offset,
      // so a full usize must be stepped over to reach the others.
      if (usize == 0xffffffff && p + 8 <= end) p += 8;
      if (csize == 0xffffffff && p + 8 <= end) {
        csize = le(p, 8);
        p += 8;
      }
      if (offset == 0xffffffff && p + 8 <= end) offset = le(p, 8);
      return;
    }
    i += 4 + n;
  }
}

}  // namespace

ZipDirectory readZipDirectory(platform::File &file, long size, std::size_t most) {
  ZipDirectory found;
  Directory directory;
  if (!findDirectory(file, size, directory)) return found;
  const std::uint64_t kept = std::min<std::uint64_t>(directory.size, kLongestDirectory);
  std::vector<unsigned char> entries(static_cast<std::size_t>(kept));
  if (!readAt(file, directory.at, entries.data(), static_cast<long>(kept))) return found;
  // Each span is [first byte, byte after the last].
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  // The directory takes part with its full recorded size, even when fewer bytes of it are read.
  spans.emplace_back(directory.at, directory.at + directory.size);
  std::size_t i = 0;
  for (std::uint64_t n = 0; n < directory.entries && n < most && i + kEntrySize <= entries.size(); n++) {
    const unsigned char *p = entries.data() + i;
    if (le(p, 4) != kEntrySignature) break;
    std::size_t nameLength = le(p + 28, 2), extraLength = le(p + 30, 2), commentLength = le(p + 32, 2);
    if (i + kEntrySize + nameLength + extraLength > entries.size()) break;
    // Added before the local header is checked, so names can hold members that have no span.
    found.names.emplace_back(reinterpret_cast<const char *>(p + kEntrySize), nameLength);
    std::uint64_t csize = le(p + 20, 4), offset = le(p + 42, 4);
    readZip64(p + kEntrySize + nameLength, extraLength, le(p + 24, 4), csize, offset);
    i += kEntrySize + nameLength + extraLength + commentLength;
    const std::int64_t at = static_cast<std::int64_t>(offset) + directory.shift;
    unsigned char local[kLocalSize];
    // A member without its local header is one the archive library
    // refuses to read: it unpacks nothing.
    if (at < 0 || at > size - kLocalSize || !readAt(file, static_cast<long>(at), local, kLocalSize) ||
        le(local, 4) != kLocalSignature)
      continue;
    const std::uint64_t start = static_cast<std::uint64_t>(at);
    // The name and extra lengths come from the local header, as they may differ from the entry's:
    // start 100, name 8, no extra and 500 packed bytes give [100, 638).
    spans.emplace_back(start, start + kLocalSize + le(local + 26, 2) + le(local + 28, 2) + csize);
  }
  std::sort(spans.begin(), spans.end());
  std::uint64_t reached = 0;
  for (const auto &span : spans) {
    if (span.first < reached) found.overlapping = true;
    // The furthest end is kept, since a long span can enclose shorter ones: after [0, 500) and
    // [100, 200), a span starting at 300 still overlaps. One starting at exactly 500 does not.
    reached = std::max(reached, span.second);
  }
  return found;
}
