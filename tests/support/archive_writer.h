// Archives for bundle tests, written with libarchive's writers, so that a
// test's bundle comes from a well-kept archiver, not from the reader under
// test.
#ifndef ETRAIL_TESTS_SUPPORT_ARCHIVE_WRITER_H
#define ETRAIL_TESTS_SUPPORT_ARCHIVE_WRITER_H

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

}  // namespace etest

#endif
