/*
 * Builds archives as strings in memory, in two ways. Ordinary ones go through libarchive, whose
 * output callback appends to the result; the overlapping ones are put together field by field,
 * since their members share bytes. The second way borrows the first to get its deflated kernel. It
 * works out CRCs, sizes and local headers from the last member to the first, then writes forwards,
 * noting offsets, and ends with the central directory, which needs those offsets. Failures come
 * out as std::runtime_error.
 */
#include "tests/support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace etest {

namespace {

// The write callback given to archive_write_open, with out as its client data. Returning n reports
// the whole block as taken; a smaller count would make libarchive offer the rest again.
la_ssize_t append(struct archive *, void *out, const void *data, std::size_t n) {
  static_cast<std::string *>(out)->append(static_cast<const char *>(data), n);
  return static_cast<la_ssize_t>(n);
}

// ARCHIVE_WARN and the codes above it pass; ARCHIVE_FAILED and ARCHIVE_FATAL lie below it and
// throw. The error string can be null, which std::runtime_error must not be given.
void check(struct archive *a, int got) {
  if (got < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a) ? archive_error_string(a) : "libarchive");
}

// The format has to be chosen before its options, and both before the archive is opened. 7-Zip
// keeps libarchive's default compression.
void setFormat(struct archive *a, ArchiveKind kind) {
  if (kind == ArchiveKind::kSevenZip) {
    check(a, archive_write_set_format_7zip(a));
    return;
  }
  check(a, archive_write_set_format_zip(a));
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
    // A fixed time keeps the clock out of the archive's bytes.
    archive_entry_set_mtime(e.get(), 1500033600, 0);
    archive_entry_set_size(e.get(), m.directory ? 0 : static_cast<la_int64_t>(m.bytes.size()));
    check(a.get(), archive_write_header(a.get(), e.get()));
    if (!m.directory && !m.bytes.empty() &&
        archive_write_data(a.get(), m.bytes.data(), m.bytes.size()) != static_cast<la_ssize_t>(m.bytes.size()))
      throw std::runtime_error("libarchive wrote less than the member");
  }
  // Closing writes the central directory or 7-Zip header into out, so it must come before the
  // return; checked here, its failure is not lost.
  check(a.get(), archive_write_close(a.get()));
  return out;
}

namespace {

// Lowest byte first, cut to the given width: 0x04034b50 in 4 bytes becomes 50 4b 03 04.
void put(std::string &out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out += static_cast<char>(value >> (8 * i) & 0xff);
}

std::uint32_t le32(const std::string &bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Without the cast a byte from 0x80 up could be sign-extended and overwrite the higher bytes
  // already gathered.
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A deflated member's packed bytes, from a ZIP of it alone.
std::string deflated(const std::string &data) {
  const std::string zip = archiveBytes(ArchiveKind::kZipDeflated, {{"k", data}});
  const std::size_t entry = zip.find("PK\x01\x02");
  if (entry == std::string::npos) throw std::runtime_error("no central directory");
  // The local header is 30 fixed bytes, then the name and the extra field, whose 16-bit lengths
  // stand at 26 and 28; the masks drop the two bytes read too many. With the name "k" and an extra
  // field of 9 bytes the data starts at 40.
  const std::size_t start = 30 + (le32(zip, 26) & 0xffff) + (le32(zip, 28) & 0xffff);
  // The packed size comes from the central entry, as a local header may leave it to a descriptor
  // behind the data.
  return zip.substr(start, le32(zip, entry + 20));
}

// A local header does not hold the offset, so headers can be built before offsets are known;
// zipBomb fills it in while writing out.
struct BombMember {
  std::string name;
  std::uint32_t crc;
  std::uint64_t packed, size, offset;
};

// Comes to 30 bytes plus the name: 38 for "0000.pkt".
std::string localHeader(const BombMember &m, int method) {
  std::string h;
  put(h, 0x04034b50, 4);
  put(h, 20, 2);
  put(h, 0, 2);
  put(h, method, 2);
  put(h, 0, 4);  // time and date
  put(h, m.crc, 4);
  put(h, m.packed, 4);
  put(h, m.size, 4);
  put(h, m.name.size(), 2);
  put(h, 0, 2);
  return h + m.name;
}

std::string centralEntry(const BombMember &m, int method, bool zip64) {
  std::string e;
  put(e, 0x02014b50, 4);
  put(e, zip64 ? 45 : 20, 2);
  put(e, zip64 ? 45 : 20, 2);
  put(e, 0, 2);
  put(e, method, 2);
  put(e, 0, 4);
  put(e, m.crc, 4);
  // All ones tell the reader to take the value from the ZIP64 extra field below.
  put(e, zip64 ? 0xffffffff : m.packed, 4);
  put(e, zip64 ? 0xffffffff : m.size, 4);
  put(e, m.name.size(), 2);
  put(e, zip64 ? 28 : 0, 2);
  put(e, 0, 2);   // comment
  put(e, 0, 2);   // disk
  put(e, 0, 2);   // internal attributes
  put(e, 0, 4);   // external attributes
  put(e, zip64 ? 0xffffffff : m.offset, 4);
  e += m.name;
  if (zip64) {
    put(e, 1, 2);
    // Three 8-byte values; with the field's own 4-byte head they make the 28 given above. The
    // format fixes their order, unpacked size first, unlike the fields before.
    put(e, 24, 2);
    put(e, m.size, 8);
    put(e, m.packed, 8);
    put(e, m.offset, 8);
  }
  return e;
}

}  // namespace

std::string zipBomb(ZipBomb kind, std::size_t kernelBytes, int members, bool zip64) {
  const std::string kernel(kernelBytes, '\0');
  const int method = kind == ZipBomb::kOverlapping ? 8 : 0;
  const std::string packedKernel = method == 8 ? deflated(kernel) : kernel;
  std::vector<BombMember> list(static_cast<std::size_t>(members));
  std::vector<std::string> headers(list.size()), quotes(list.size());
  // From the last member back: each one's data is the next one's header,
  // quoted where deflated, then the next one's data.
  for (std::size_t i = list.size(); i-- > 0;) {
    BombMember &m = list[i];
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.pkt", i);
    m.name = name;
    if (i + 1 == list.size()) {
      m.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(kernel.data()), static_cast<uInt>(kernel.size())));
      m.packed = packedKernel.size();
      m.size = kernel.size();
    } else {
      const BombMember &next = list[i + 1];
      const std::string &header = headers[i + 1];
      if (method == 8) {
        // These 5 bytes begin the member's data and make the deflate decoder copy the next header
        // out as plain data. For a 38-byte header they are 00 26 00 d9 ff: block type, length, and
        // the length's complement.
        put(quotes[i], 0, 1);  // a stored block, not the last
        put(quotes[i], header.size(), 2);
        put(quotes[i], ~header.size() & 0xffff, 2);
      }
      uLong headerCrc = crc32(0, reinterpret_cast<const Bytef *>(header.data()), static_cast<uInt>(header.size()));
      // Joins the header's CRC with that of everything after it, so the kernel is run through
      // crc32 just once, however many members there are.
      m.crc = static_cast<std::uint32_t>(crc32_combine(headerCrc, next.crc, static_cast<z_off_t>(next.size)));
      m.packed = quotes[i].size() + header.size() + next.packed;
      // With a kernel of 1000 bytes and three members the sizes are, from the last back, 1000,
      // 1038 and 1076. When deflated, the packed size grows by 43 a step, the 5 quoting bytes
      // included.
      m.size = header.size() + next.size;
    }
    // Built only now that CRC and sizes are final, since the member before covers these very bytes
    // with its own CRC.
    headers[i] = localHeader(m, method);
  }
  std::string out;
  for (std::size_t i = 0; i < list.size(); i++) {
    list[i].offset = out.size();
    out += headers[i] + quotes[i];
  }
  out += packedKernel;
  const std::size_t directory = out.size();
  for (const BombMember &m : list) out += centralEntry(m, method, zip64);
  // Taken before any end record is added, which would otherwise be counted in.
  const std::size_t directorySize = out.size() - directory;
  if (zip64) {
    const std::size_t end64 = out.size();
    put(out, 0x06064b50, 4);
    // The size of the rest of this record, without the signature and this field: 56 - 12.
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, list.size(), 8);
    put(out, list.size(), 8);
    put(out, directorySize, 8);
    put(out, directory, 8);
    // The locator, through which a reader coming from the end of the file finds the ZIP64 end
    // record at end64.
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, end64, 8);
    put(out, 1, 4);
  }
  put(out, 0x06054b50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, zip64 ? 0xffff : list.size(), 2);
  put(out, zip64 ? 0xffff : list.size(), 2);
  put(out, zip64 ? 0xffffffff : directorySize, 4);
  put(out, zip64 ? 0xffffffff : directory, 4);
  put(out, 0, 2);
  return out;
}

}  // namespace etest
