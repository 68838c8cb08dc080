/*
 * Provides a file held in a string, and a file system that passes work on to another one but can
 * make chosen operations fail. The latter asks strikes() before it opens, replaces, renames or
 * locks, and wraps each file it opens in a FaultFile, which asks the same strikes() before reads,
 * writes and syncs. Thus the faults and their counts are shared by all files of one file system,
 * under its mutex. A FaultFile keeps a reference to that file system, which must outlive it.
 */
#include "tests/support/file_systems.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace etest {

std::size_t MemoryFile::read(void *data, std::size_t n) {
  // seek may have put the position past the end; the test keeps the subtraction from wrapping
  // round.
  std::size_t left = at_ < bytes_.size() ? bytes_.size() - at_ : 0;
  std::size_t got = n < left ? n : left;
  // A read of nothing may pass no buffer at all.
  if (got) std::memcpy(data, bytes_.data() + at_, got);
  at_ += got;
  return got;
}

bool MemoryFile::write(const void *data, std::size_t n) {
  if (at_ > bytes_.size()) bytes_.resize(at_, '\0');
  // Overwrites what lies under the new data and lets the rest extend the string: "XYZ" at 4 in
  // "abcdef" replaces 2 bytes and gives "abcdXYZ".
  bytes_.replace(at_, n < bytes_.size() - at_ ? n : bytes_.size() - at_, static_cast<const char *>(data), n);
  at_ += n;
  return true;
}

// Past the end is allowed, and only a later write fills the gap with zeros. A target before the
// start is refused and leaves the position alone.
bool MemoryFile::seek(long offset, int whence) {
  long base = whence == SEEK_END ? static_cast<long>(bytes_.size()) : whence == SEEK_CUR ? static_cast<long>(at_) : 0;
  if (base + offset < 0) return false;
  at_ = static_cast<std::size_t>(base + offset);
  return true;
}

namespace {

bool endsWith(const std::string &name, const std::string &suffix) {
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A file of the real system whose reads, writes and syncs may be struck.
class FaultFile : public platform::File {
 public:
  FaultFile(std::unique_ptr<platform::File> real, FaultFileSystem &files, std::string name)
      : real_(std::move(real)), files_(files), name_(std::move(name)) {}

  std::size_t read(void *data, std::size_t n) override {
    if (files_.strikes(FileOp::kRead, name_)) {
      // A return of 0 alone would look like the end of the file; failed() tells the two apart, and
      // stays true from then on.
      failed_ = true;
      return 0;
    }
    return real_->read(data, n);
  }
  bool write(const void *data, std::size_t n) override {
    if (files_.strikes(FileOp::kWrite, name_)) {
      failed_ = true;
      return false;
    }
    return real_->write(data, n);
  }
  bool seek(long offset, int whence) override { return real_->seek(offset, whence); }
  long tell() override { return real_->tell(); }
  bool flush() override { return real_->flush(); }
  // A struck sync never reaches the real file, and shows only in the return value, not in
  // failed().
  bool sync() override { return !files_.strikes(FileOp::kSync, name_) && real_->sync(); }
  bool close() override { return real_->close(); }
  bool failed() const override { return failed_ || real_->failed(); }
  bool identify(platform::FileIdentity &id) override { return real_->identify(id); }

 private:
  std::unique_ptr<platform::File> real_;
  FaultFileSystem &files_;
  std::string name_;
  bool failed_ = false;
};

}  // namespace

void FaultFileSystem::fail(FileOp op, int nth, int error, const std::string &suffix, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{op, nth, error, suffix, count});
}

int FaultFileSystem::injected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return injected_;
}

bool FaultFileSystem::strikes(FileOp op, const std::string &name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Fault &fault : faults_) {
    if (fault.op != op || !endsWith(name, fault.suffix)) continue;
    fault.seen++;
    // With nth 3 and count 2 the third and fourth matching operations fail; count 0 has no upper
    // end.
    bool hit = fault.seen >= fault.nth && (fault.count == 0 || fault.seen < fault.nth + fault.count);
    if (hit) {
      injected_++;
      errno = fault.error;
      // Faults later in the list do not count an operation that an earlier one has struck.
      return true;
    }
  }
  return false;
}

std::unique_ptr<platform::File> FaultFileSystem::open(const std::string &name, const char *mode) {
  if (strikes(FileOp::kOpen, name)) return nullptr;
  std::unique_ptr<platform::File> file = real_.open(name, mode);
  if (!file) return nullptr;
  return std::unique_ptr<platform::File>(new FaultFile(std::move(file), *this, name));
}

std::unique_ptr<platform::File> FaultFileSystem::create(const std::string &name, const char *mode) {
  // Asked first, so that a struck create leaves the real files untouched. It counts as kOpen, in
  // one sequence with open().
  if (strikes(FileOp::kOpen, name)) return nullptr;
  std::unique_ptr<platform::File> file = real_.create(name, mode);
  if (!file) return nullptr;
  return std::unique_ptr<platform::File>(new FaultFile(std::move(file), *this, name));
}

bool FaultFileSystem::replace(const std::string &source, const std::string &target) {
  // Faults match the target's name, never the source's.
  if (strikes(FileOp::kReplace, target)) return false;
  return real_.replace(source, target);
}

bool FaultFileSystem::renameNew(const std::string &source, const std::string &target) {
  if (strikes(FileOp::kReplace, target)) return false;
  return real_.renameNew(source, target);
}

platform::LockOutcome FaultFileSystem::lockDirectory(const std::string &lockName,
                                                    std::unique_ptr<platform::DirectoryLock> &lock) {
  if (!strikes(FileOp::kLock, lockName)) return FileSystem::lockDirectory(lockName, lock);
  platform::LockOutcome failed;
  // errno still holds the number strikes() set; a call in between could change it.
  failed.reason = std::strerror(errno);
  return failed;
}

}  // namespace etest
