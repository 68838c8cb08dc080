// Bundle: the packets inside a mail bundle (an archive of packets, nearly
// always ZIP), read one after another into memory, never onto disk. The
// bundle's file is only read: never changed, moved or deleted.
#ifndef ETRAIL_LINKDB_BUNDLE_H
#define ETRAIL_LINKDB_BUNDLE_H

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"

// What a hostile bundle may cost. Within them a bundle of real mail is
// read whole; beyond them the reader stops, and says why.
struct BundleLimits {
  // A packet member that expands beyond this is skipped.
  std::size_t memberBytes = 64u << 20;
  // Entries of every kind read from one bundle; the rest is skipped.
  std::size_t entries = 4096;
  // Every byte unpacked from the bundle so far, of members read, of members
  // too big and of entries passed over, counted as it comes out of the
  // decompressor, comes to at most freeBytes plus ratio times the size of
  // the bundle's file; beyond, the rest is skipped. ZIP's deflate packs at
  // most about 1,000 to 1; mail packs 3 to 30 to 1.
  std::size_t ratio = 200;
  std::size_t freeBytes = 1u << 20;
};

class Bundle {
 public:
  // False when this build reads no bundle (then every bundle fails with
  // kNotSupported as its reason).
  static bool supported();
  static constexpr char kNotSupported[] = "bundles are not supported by this build";
  // A ZIP bundle whose members share bytes (a ZIP bomb that unpacks its
  // one packed kernel once per member) is refused before anything is
  // unpacked, as unzip refuses it.
  static constexpr char kOverlapping[] = "members overlap (a ZIP bomb), not read";

  // Where the archive library would end the process itself (as it does
  // when some of its allocations fail), handler is called first with the
  // library's text, from whichever thread reads the bundle; it must end
  // the process. Null leaves the library's own end. Set it while no bundle
  // is read.
  using FatalHandler = void (*)(const char *reason);
  static void onFatal(FatalHandler handler);

  // The kinds read: ZIP (stored and deflated members), and where the
  // build's library reads them 7-Zip, RAR, LHA and CAB. Opens nothing yet.
  Bundle(platform::FileSystem &files, std::string path, const BundleLimits &limits = BundleLimits());
  ~Bundle();
  Bundle(const Bundle &) = delete;
  Bundle &operator=(const Bundle &) = delete;

  // One packet member: its name, and its bytes after headroom bytes the
  // caller may use (a PacketReader's), valid until the next call.
  struct Member {
    std::string name;
    unsigned char *bytes = nullptr;  // headroom bytes, then size bytes
    std::size_t size = 0;
    std::string reason;  // of a kSkipped or kFailed step
  };

  enum class Step {
    kMember,   // the next "*.pkt" member, read whole
    kSkipped,  // a member not read (named with a path, an archive itself, encrypted, too big, damaged): reason
    kEnd,      // no member is left
    kFailed,   // the bundle cannot be read (further): reason; the members before stand
  };
  // Members come in archive order; entries of other names are passed
  // over. After kEnd or kFailed every call gives kEnd. Reasons name the
  // member as "member NAME", with control characters shown as '?'.
  Step next(Member &member, std::size_t headroom);

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
};

#endif
