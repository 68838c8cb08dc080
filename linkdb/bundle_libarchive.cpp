#include "linkdb/bundle.h"

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "lib/str.h"
#include "linkdb/bundle_names.h"
#include "linkdb/zip_directory.h"

namespace {

constexpr std::size_t kReadBlock = 128 * 1024;

// A member's name as a report may show it: control characters, which could
// forge a log entry, become '?'.
std::string shown(const char *name) {
  std::string out(name);
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

bool hasPath(const char *name) { return std::strpbrk(name, "/\\:") != nullptr; }

bool hasControl(const char *name) { return shown(name) != name; }

// libarchive's error text ends some reasons with a newline and may quote
// the archive's bytes: a report shows it as a name, without the newline.
// libarchive out of memory is the run out of memory, not a damaged bundle.
std::string archiveReason(struct archive *a) {
  if (archive_errno(a) == ENOMEM) throw std::bad_alloc();
  const char *text = archive_error_string(a);
  std::string reason = text ? text : "";
  while (!reason.empty() && isSpace(reason.back())) reason.pop_back();
  return reason.empty() ? "damaged or not an archive" : shown(reason.c_str());
}

std::atomic<Bundle::FatalHandler> fatalHandler{nullptr};

// libarchive does not check every allocation it makes while it opens an
// archive or reads a header (some failures end in a null pointer read):
// where memory is so short that a megabyte cannot be had, the run is out
// of memory before the library is entered.
void roomForTheLibrary() {
  constexpr std::size_t kRoom = 1 << 20;
  void *room = std::malloc(kRoom);
  if (!room) throw std::bad_alloc();
  std::free(room);
}

}  // namespace

// libarchive ends the process itself, with status 1, where some of its
// small allocations (of names and texts) fail; its others report ENOMEM.
// Where the build links its static archive, those ends come here
// (ld --wrap); with the shared library, through an exit handler. The
// handler ends the run as its own shortage.
#ifdef ETRAIL_WRAP_ARCHIVE_ERRX
extern "C" [[noreturn]] void __real___archive_errx(int status, const char *message);
extern "C" [[noreturn]] void __wrap___archive_errx(int status, const char *message) {
  if (Bundle::FatalHandler handler = fatalHandler.load()) handler(message);
  __real___archive_errx(status, message);
}
#else
namespace {
// The shared library's ends cannot be wrapped; they print their text and
// call exit(), which runs this handler first (registered after every
// static object of the program). No code of the run itself calls exit()
// while a bundle is open, so an exit then is the library's.
std::atomic<int> bundlesOpen{0};
void archiveLibraryExits() {
  if (bundlesOpen.load() == 0) return;
  if (Bundle::FatalHandler handler = fatalHandler.load()) handler("the archive library ended the process (memory ran out)");
}
}  // namespace
#endif

void Bundle::onFatal(FatalHandler handler) {
#ifndef ETRAIL_WRAP_ARCHIVE_ERRX
  static const bool registered = std::atexit(archiveLibraryExits) == 0;
  (void)registered;
#endif
  fatalHandler = handler;
}

bool Bundle::supported() { return true; }

// libarchive reads the bundle's file through the run's file system, so
// that the bundle is read as packets are, faults and all. Only formats
// that bundles come in are enabled: none that opens other files (mtree)
// or unpacks by running a program.
struct Bundle::Reader {
  Reader(platform::FileSystem &fileSystem, std::string bundlePath, const BundleLimits &bounds)
      : files(fileSystem), path(std::move(bundlePath)), limits(bounds) {
#ifndef ETRAIL_WRAP_ARCHIVE_ERRX
    bundlesOpen++;
#endif
  }
  ~Reader() {
    if (archive) archive_read_free(archive);
#ifndef ETRAIL_WRAP_ARCHIVE_ERRX
    bundlesOpen--;
#endif
  }

  // False, the reason in member, when the bundle cannot be opened.
  bool open(Member &member);
  // The next entry that is a packet or is said to be skipped.
  Step step(Member &member, std::size_t headroom);
  Step readMember(Member &member, std::size_t headroom, const char *name, std::size_t told);
  Step fail(Member &member, std::string reason) {
    done = true;
    member.reason = std::move(reason);
    return Step::kFailed;
  }
  // libarchive gives a ZIP member's backslashes as slashes: the name is
  // shown as the archive has it where that is sure (no two names of the
  // archive become the same).
  void noteRawNames(const std::vector<std::string> &names);
  std::string shownName(const std::string &name) const {
    auto raw = rawNames.find(name);
    return shown(raw == rawNames.end() || raw->second.empty() ? name.c_str() : raw->second.c_str());
  }
  Step skip(Member &member, const char *name, const std::string &why) {
    member.name = shownName(name);
    member.reason = "member " + member.name + " " + why;
    return Step::kSkipped;
  }
  std::string overRatioReason() const {
    return "expands beyond " + std::to_string(limits.ratio) + " times its size, the rest not read";
  }
  std::string tooLarge() const { return "expands beyond " + std::to_string(limits.memberBytes) + " bytes, not read"; }
  void roomFor(std::size_t used, std::size_t bytes, std::size_t most);
  bool overRatio() const { return expanded > limits.freeBytes + limits.ratio * static_cast<double>(size); }
  // Unpacks an entry that is passed over, counting its bytes: formats that
  // pack entries together unpack it to get past it anyway. False, the
  // reason in member, when the bundle ends there.
  bool passOver(Member &member);

  static la_ssize_t readBlock(struct archive *, void *self, const void **buffer);
  static la_int64_t seekTo(struct archive *, void *self, la_int64_t offset, int whence);

  platform::FileSystem &files;
  const std::string path;
  const BundleLimits limits;
  std::unique_ptr<platform::File> file;
  struct archive *archive = nullptr;
  bool opened = false;
  bool done = false;
  std::size_t entries = 0;
  long size = 0;        // of the file when opened
  double expanded = 0;  // bytes out of the decompressor
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t capacity = 0;
  std::unique_ptr<unsigned char[]> block{new unsigned char[kReadBlock]};
  std::map<std::string, std::string> rawNames;  // by libarchive's name; "" where two would be
  long position = 0;
};

la_ssize_t Bundle::Reader::readBlock(struct archive *a, void *self, const void **buffer) {
  Reader &r = *static_cast<Reader *>(self);
  std::size_t n = r.file->read(r.block.get(), kReadBlock);
  if (n == 0 && r.file->failed()) {
    archive_set_error(a, EIO, "read error");
    return -1;
  }
  r.position += static_cast<long>(n);
  *buffer = r.block.get();
  return static_cast<la_ssize_t>(n);
}

la_int64_t Bundle::Reader::seekTo(struct archive *a, void *self, la_int64_t offset, int whence) {
  Reader &r = *static_cast<Reader *>(self);
  if (whence == SEEK_CUR) {
    offset += r.position;
    whence = SEEK_SET;
  }
  long at = static_cast<long>(offset);
  if (static_cast<la_int64_t>(at) != offset || !r.file->seek(at, whence) || (r.position = r.file->tell()) < 0) {
    archive_set_error(a, EIO, "seek error");
    return ARCHIVE_FATAL;
  }
  return r.position;
}

bool Bundle::Reader::open(Member &member) {
  opened = true;
  errno = 0;
  file = files.open(path, "rb");
  if (!file) {
    fail(member, std::strerror(errno ? errno : ENOENT));
    return false;
  }
  if (!file->seek(0, SEEK_END) || (size = file->tell()) < 0) {
    fail(member, "seek error");
    return false;
  }
  const ZipDirectory zip = readZipDirectory(*file, size, limits.entries + 1);
  if (zip.overlapping) {
    fail(member, kOverlapping);
    return false;
  }
  noteRawNames(zip.names);
  if (!file->seek(0, SEEK_SET)) {
    fail(member, "seek error");
    return false;
  }
  archive = archive_read_new();
  if (!archive) throw std::bad_alloc();
  archive_read_support_format_zip(archive);
  archive_read_support_format_7zip(archive);
  archive_read_support_format_rar(archive);
  archive_read_support_format_rar5(archive);
  archive_read_support_format_lha(archive);
  archive_read_support_format_cab(archive);
  archive_read_set_callback_data(archive, this);
  archive_read_set_read_callback(archive, &Reader::readBlock);
  // Without a position, ZIP is read from the front (its streaming form).
  if (file->tell() == 0) archive_read_set_seek_callback(archive, &Reader::seekTo);
  roomForTheLibrary();
  if (archive_read_open1(archive) == ARCHIVE_OK) return true;
  fail(member, archiveReason(archive));
  return false;
}

Bundle::Step Bundle::Reader::step(Member &member, std::size_t headroom) {
  for (;;) {
    struct archive_entry *entry = nullptr;
    roomForTheLibrary();
    int got = archive_read_next_header(archive, &entry);
    if (got == ARCHIVE_EOF) {
      done = true;
      return Step::kEnd;
    }
    if (got < ARCHIVE_WARN) return fail(member, archiveReason(archive));
    if (++entries > limits.entries)
      return fail(member, "more than " + std::to_string(limits.entries) + " entries, the rest not read");
    const char *name = archive_entry_pathname(entry);
    if (!name || archive_entry_filetype(entry) != AE_IFREG) continue;
    if (!isPacketName(name)) {
      if (isArchiveName(name)) return skip(member, name, "is an archive, not read");
      if (archive_entry_is_encrypted(entry)) continue;
      if (!passOver(member)) return Step::kFailed;
      continue;
    }
    if (hasPath(name) || hasControl(name))
      return skip(member, name, "is named with a path or control characters, not read");
    if (archive_entry_is_encrypted(entry)) return skip(member, name, "is encrypted, not read");
    std::size_t told = 0;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      if (archive_entry_size(entry) > static_cast<la_int64_t>(limits.memberBytes)) return skip(member, name, tooLarge());
      told = static_cast<std::size_t>(archive_entry_size(entry));
    }
    return readMember(member, headroom, name, told);
  }
}

void Bundle::Reader::noteRawNames(const std::vector<std::string> &names) {
  std::map<std::string, int> sameAs;
  for (const std::string &raw : names) {
    std::string slashed = raw;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    sameAs[slashed]++;
    if (slashed != raw) rawNames[slashed] = raw;
  }
  for (auto &entry : rawNames)
    if (sameAs[entry.first] > 1) entry.second.clear();
}

bool Bundle::Reader::passOver(Member &member) {
  roomFor(0, kReadBlock, kReadBlock);
  for (;;) {
    la_ssize_t n = archive_read_data(archive, buffer.get(), kReadBlock);
    if (n == ARCHIVE_FATAL) {
      fail(member, archiveReason(archive));
      return false;
    }
    // Damage in an entry not read is no one's concern.
    if (n <= 0) return true;
    expanded += static_cast<double>(n);
    if (overRatio()) {
      fail(member, overRatioReason());
      return false;
    }
  }
}

// Keeps the used bytes of the buffer and makes room for bytes more,
// growing it to at most most bytes unless more are asked for.
void Bundle::Reader::roomFor(std::size_t used, std::size_t bytes, std::size_t most) {
  if (used + bytes <= capacity) return;
  std::size_t grown = capacity < kReadBlock ? kReadBlock : capacity * 2;
  while (grown < used + bytes) grown *= 2;
  if (most < used + bytes) most = used + bytes;
  if (grown > most) grown = most;
  std::unique_ptr<unsigned char[]> larger(new unsigned char[grown]);
  if (buffer) std::memcpy(larger.get(), buffer.get(), used);
  buffer = std::move(larger);
  capacity = grown;
}

// A member whose size the archive tells gets its room at once.
Bundle::Step Bundle::Reader::readMember(Member &member, std::size_t headroom, const char *name,
                                        std::size_t told) {
  std::string named = name;
  std::size_t size = 0;
  // The most a member within the bound needs, with a block to find its end.
  const std::size_t most = headroom + limits.memberBytes + kReadBlock;
  roomFor(0, headroom + told + kReadBlock, most);
  for (;;) {
    roomFor(headroom + size, kReadBlock, most);
    la_ssize_t n = archive_read_data(archive, buffer.get() + headroom + size, kReadBlock);
    if (n == 0) break;
    if (n < 0) {
      if (n == ARCHIVE_FATAL) return fail(member, "member " + shownName(named) + ": " + archiveReason(archive));
      return skip(member, named.c_str(), "is damaged, not read: " + archiveReason(archive));
    }
    size += static_cast<std::size_t>(n);
    expanded += static_cast<double>(n);
    if (overRatio()) return fail(member, overRatioReason());
    if (size > limits.memberBytes) return skip(member, named.c_str(), tooLarge());
  }
  member.name = std::move(named);
  member.bytes = buffer.get();
  member.size = size;
  return Step::kMember;
}

Bundle::Bundle(platform::FileSystem &files, std::string path, const BundleLimits &limits)
    : reader_(new Reader(files, std::move(path), limits)) {}

Bundle::~Bundle() = default;

Bundle::Step Bundle::next(Member &member, std::size_t headroom) {
  member.reason.clear();
  Reader &r = *reader_;
  if (!r.opened && !r.open(member)) return Step::kFailed;
  return r.done ? Step::kEnd : r.step(member, headroom);
}
