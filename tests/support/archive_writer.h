// Archives for bundle tests, written with libarchive's writers, so that a
// test's bundle comes from a well-kept archiver, not from the reader under
// test.
#ifndef ETRAIL_TESTS_SUPPORT_ARCHIVE_WRITER_H
#define ETRAIL_TESTS_SUPPORT_ARCHIVE_WRITER_H

#include <cstddef>
#include <string>
#include <vector>

namespace etest {

struct ArchiveMember {
  std::string name;
  std::string bytes;
  bool directory = false;  // an entry for a directory (bytes unused)
};

enum class ArchiveKind {
  kZipDeflated,
  kZipStored,
  kZipEncrypted,  // traditional PKWARE encryption, passphrase "secret"
  kSevenZip,
};

// The bytes of an archive of kind holding members in order. Throws
// std::runtime_error when libarchive refuses.
std::string archiveBytes(ArchiveKind kind, const std::vector<ArchiveMember> &members);

// ZIP bombs of members that overlap, each member's data running on through
// the local headers of the members after it into one kernel of zeros, so
// that a reader unpacks the kernel once per member ("0000.pkt",
// "0001.pkt", ...), every CRC right:
// - overlapping: the kernel deflated, the headers within quoted by stored
//   deflate blocks, the members deflated;
// - seek-back: the kernel and the members stored, each member read by
//   seeking back into the one before.
// With zip64 the central directory gives each member's packed size and
// offset in its ZIP64 field and ends with the ZIP64 end records.
enum class ZipBomb { kOverlapping, kSeekBack };
std::string zipBomb(ZipBomb kind, std::size_t kernelBytes, int members, bool zip64 = false);

}  // namespace etest

#endif
