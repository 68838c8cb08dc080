/*
 * Builds an archive in memory by driving libarchive's writer into a std::string. The format and
 * its options are set first, then the output is opened, each member goes out as a header followed
 * by its data, and closing completes the bytes. Results below a warning become exceptions.
 */
#include "tests/support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace etest {

namespace {

// libarchive hands back as out the pointer given to archive_write_open. Returning n reports the
// whole block as taken; a smaller count would mean a partial write.
la_ssize_t append(struct archive *, void *out, const void *data, std::size_t n) {
  static_cast<std::string *>(out)->append(static_cast<const char *>(data), n);
  return static_cast<la_ssize_t>(n);
}

// libarchive's codes are negative, worse ones being lower: ARCHIVE_WARN passes here,
// ARCHIVE_FAILED and ARCHIVE_FATAL throw.
void check(struct archive *a, int got) {
  if (got < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a) ? archive_error_string(a) : "libarchive");
}

void setFormat(struct archive *a, ArchiveKind kind) {
  if (kind == ArchiveKind::kSevenZip) {
    check(a, archive_write_set_format_7zip(a));
    return;
  }
  check(a, archive_write_set_format_zip(a));
  // The "zip:" prefix addresses the option to the zip format module, so the format must have been
  // set before.
  if (kind == ArchiveKind::kZipStored) check(a, archive_write_set_options(a, "zip:compression=store"));
  if (kind == ArchiveKind::kZipDeflated) check(a, archive_write_set_options(a, "zip:compression=deflate"));
  if (kind == ArchiveKind::kZipEncrypted) {
    check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"));
    check(a, archive_write_set_passphrase(a, "secret"));
  }
}

}  // namespace

std::string archiveBytes(ArchiveKind kind, const std::vector<ArchiveMember> &members) {
  std::unique_ptr<struct archive, int (*)(struct archive *)> a(archive_write_new(), archive_write_free);
  std::string out;
  setFormat(a.get(), kind);
  // Written out as produced, so that the last block is not padded.
  check(a.get(), archive_write_set_bytes_per_block(a.get(), 0));
  check(a.get(), archive_write_open(a.get(), &out, nullptr, append, nullptr));
  for (const ArchiveMember &m : members) {
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry *)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), m.name.c_str());
    archive_entry_set_filetype(e.get(), m.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e.get(), m.directory ? 0755 : 0644);
    archive_entry_set_mtime(e.get(), 1500033600, 0);
    // The size belongs in the entry before its header is written, and a directory gets 0 even if
    // its bytes are not empty.
    archive_entry_set_size(e.get(), m.directory ? 0 : static_cast<la_int64_t>(m.bytes.size()));
    check(a.get(), archive_write_header(a.get(), e.get()));
    if (!m.directory && !m.bytes.empty() &&
        archive_write_data(a.get(), m.bytes.data(), m.bytes.size()) != static_cast<la_ssize_t>(m.bytes.size()))
      throw std::runtime_error("libarchive wrote less than the member");
  }
  // Closing writes the archive's directory of members through append, so it has to come before out
  // is returned.
  check(a.get(), archive_write_close(a.get()));
  return out;
}

}  // namespace etest
