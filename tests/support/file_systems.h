// File systems and files for tests: bytes in memory, and the system's
// files with a pinned clock and operations that fail on purpose.
#ifndef ETRAIL_TESTS_SUPPORT_FILE_SYSTEMS_H
#define ETRAIL_TESTS_SUPPORT_FILE_SYSTEMS_H

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace etest {

// A file whose bytes are a string: reads from, writes over and extends it
// at the current position, as a stream opened with "r+b" does.
class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::string bytes = std::string()) : bytes_(std::move(bytes)) {}

  const std::string &bytes() const { return bytes_; }

  std::size_t read(void *data, std::size_t n) override;
  bool write(const void *data, std::size_t n) override;
  bool seek(long offset, int whence) override;
  long tell() override { return static_cast<long>(at_); }
  bool flush() override { return true; }
  bool sync() override { return true; }
  bool close() override { return true; }
  bool failed() const override { return false; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The kinds of operation that FaultFileSystem can make fail.
enum class FileOp { kOpen, kRead, kWrite, kSync, kReplace, kLock, kRemoveIfRead };

// The system's files (or another file system's), and its clock, pinned
// when asked. A fault makes the nth operation of a kind, counted from
// when it was set, on files whose names end with a given text, fail with
// an error number (ENOSPC, EIO) in errno, as a full disk or a bad sector
// would; a failed write writes nothing, a failed read reads nothing.
// The scan's workers use it at once, so faults are counted under a lock;
// the Nth operation on names of one file is still a fixed one.
class FaultFileSystem : public platform::FileSystem {
 public:
  explicit FaultFileSystem(platform::FileSystem &real = platform::systemFileSystem()) : real_(real) {}

  // Fails the nth operation (from 1) of kind op on names ending with
  // suffix ("" for any name); count 0 fails every one from the nth on.
  void fail(FileOp op, int nth, int error, const std::string &suffix = "", int count = 1);

  void pinClock(std::time_t t) {
    pinned_ = true;
    time_ = t;
  }

  // How many faults have been injected so far.
  int injected() const;

  // Returns true and sets errno when this operation is to fail.
  bool strikes(FileOp op, const std::string &name);

  std::unique_ptr<platform::File> open(const std::string &name, const char *mode) override;
  std::unique_ptr<platform::File> create(const std::string &name, const char *mode) override;
  std::string finalTarget(const std::string &name) override { return real_.finalTarget(name); }
  bool mayReplace(const std::string &name) override { return real_.mayReplace(name); }
  bool mayFollow(const std::string &name) override { return real_.mayFollow(name); }
  bool replace(const std::string &source, const std::string &target) override;
  // A struck kReplace refuses the rename as well.
  bool renameNew(const std::string &source, const std::string &target) override;
  bool remove(const std::string &name) override { return real_.remove(name); }
  platform::Removal removeIfRead(const std::string &name, const platform::FileIdentity &identity,
                                 const std::string &aside) override {
    if (strikes(FileOp::kRemoveIfRead, name)) return platform::Removal::kFailed;
    return real_.removeIfRead(name, identity, aside);
  }
  bool list(const std::string &pattern, std::vector<std::string> &names) override { return real_.list(pattern, names); }
  bool listOthers(const std::string &pattern, std::vector<std::string> &names) override {
    return real_.listOthers(pattern, names);
  }
  std::time_t now() override { return pinned_ ? time_ : real_.now(); }
  bool identify(const std::string &name, platform::FileIdentity &id) override { return real_.identify(name, id); }
  bool modifiedAt(const std::string &name, std::time_t &when) override { return real_.modifiedAt(name, when); }
  bool syncDirectory(const std::string &dir) override { return real_.syncDirectory(dir); }
  bool freeBytes(const std::string &dir, std::uint64_t &bytes) override { return real_.freeBytes(dir, bytes); }
  // A struck lock fails for the reason of its error number. Standard
  // input stays the test's.
  platform::LockOutcome lockDirectory(const std::string &lockName,
                                      std::unique_ptr<platform::DirectoryLock> &lock) override;

 private:
  struct Fault {
    FileOp op;
    int nth;
    int error;
    std::string suffix;
    int count;
    int seen = 0;
  };

  platform::FileSystem &real_;
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  int injected_ = 0;
  bool pinned_ = false;
  std::time_t time_ = 0;
};

// Pins the clock of the code given no file system (platform::clockFiles:
// kDate's today, fidodate, the message library) to t, in seconds, for as
// long as it lives.
class PinnedLibraryClock {
 public:
  explicit PinnedLibraryClock(std::time_t t) {
    files_.pinClock(t);
    platform::useClockOf(&files_);
  }
  ~PinnedLibraryClock() { platform::useClockOf(nullptr); }
  PinnedLibraryClock(const PinnedLibraryClock &) = delete;
  PinnedLibraryClock &operator=(const PinnedLibraryClock &) = delete;

  void set(std::time_t t) { files_.pinClock(t); }

 private:
  FaultFileSystem files_;
};

}  // namespace etest

#endif
