// The real file system: C streams for the files, the platform layer for
// what the C library lacks.
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/platform.h"

namespace platform {

namespace {

// Sets errno after the output, since fputs may change it, so that the caller finds ELOOP as the
// reason for the refusal.
void sayNotFollowing(const std::string &name) {
  std::fputs(notFollowingMessage(name).c_str(), consoleErr());
  errno = ELOOP;
}

// The lock is taken on a new object first; the caller's lock changes only on kHeld. After kBusy or
// kFailed it stays as it was, and the new object goes with whatever it still had open.
LockOutcome takeLock(const std::string &lockName, bool onStandardInput, std::unique_ptr<DirectoryLock> &lock) {
  std::unique_ptr<DirectoryLock> taken(new DirectoryLock);
  LockOutcome outcome = taken->take(lockName.c_str(), onStandardInput);
  if (outcome.kind == LockOutcome::kHeld) lock = std::move(taken);
  return outcome;
}

// Owns the stream it is given: it is closed once, by close() or else by the destructor.
class StreamFile : public File {
 public:
  explicit StreamFile(std::FILE *stream) : stream_(stream) {}
  ~StreamFile() override {
    if (stream_) std::fclose(stream_);
  }

  std::size_t read(void *data, std::size_t n) override { return std::fread(data, 1, n, stream_); }
  // With an element size of 1 the count is in bytes, so a short write shows as a smaller number;
  // writing 0 bytes succeeds.
  bool write(const void *data, std::size_t n) override { return std::fwrite(data, 1, n, stream_) == n; }
  bool seek(long offset, int whence) override { return std::fseek(stream_, offset, whence) == 0; }
  long tell() override { return std::ftell(stream_); }
  bool flush() override { return std::fflush(stream_) == 0; }
  bool sync() override { return syncFile(stream_); }
  bool close() override {
    bool ok = std::fclose(stream_) == 0;
    // After fclose the stream is gone even when the call failed; null keeps the destructor from
    // closing it a second time.
    stream_ = nullptr;
    return ok;
  }
  bool failed() const override { return std::ferror(stream_) != 0; }
  bool identify(FileIdentity &id) override { return identifyFile(stream_, id); }
  void unbuffered() override { std::setvbuf(stream_, nullptr, _IONBF, 0); }

 private:
  std::FILE *stream_;
};

// The names of the entries that match pattern and have the attributes.
bool namesOf(const std::string &pattern, unsigned attributes, std::vector<std::string> &names) {
  names.clear();
  DirSearch search;
  for (bool found = search.first(pattern.c_str(), attributes); found; found = search.next())
    names.push_back(search.name());
  // first() gives false both for a directory without matches and for one that cannot be read; only
  // failed() tells them apart. No match is therefore true with an empty list.
  return !search.failed();
}

class SystemFileSystem : public FileSystem {
  // Turns a failed open or create into null, or into std::bad_alloc when memory ran out. It reads
  // errno, so it must run straight after the call that failed.
  static std::unique_ptr<File> failed() {
    if (errno == ENOMEM) throw std::bad_alloc();
    return nullptr;
  }

 public:
  std::unique_ptr<File> open(const std::string &name, const char *mode) override {
    // Only appending is checked here; the other modes go straight to openRegular.
    if (mode[0] == 'a' && !mayFollow(name)) {
      sayNotFollowing(name);
      return nullptr;
    }
    std::FILE *stream = openRegular(name.c_str(), mode);
    if (!stream) return failed();
    return std::unique_ptr<File>(new StreamFile(stream));
  }
  std::unique_ptr<File> create(const std::string &name, const char *mode) override {
    std::FILE *stream = createRegular(name.c_str(), mode);
    if (!stream) return failed();
    // Their writers hand over large blocks, which a stream buffer would
    // only cut in two.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return std::unique_ptr<File>(new StreamFile(stream));
  }
  // The platform:: is needed here and in the like-named methods below: the bare name would find
  // the method itself, which would call itself without end.
  std::string finalTarget(const std::string &name) override { return platform::finalTarget(name); }
  bool mayReplace(const std::string &name) override { return platform::mayReplace(name); }
  bool mayFollow(const std::string &name) override { return mayFollowLink(name); }
  ReplaceTarget replaceTarget(const std::string &name) override { return platform::replaceTarget(name); }
  bool replace(const std::string &source, const std::string &target) override {
    return replaceFile(source.c_str(), target.c_str());
  }
  bool replaceAs(const std::string &source, const std::string &target, int permissions) override {
    return replaceFile(source.c_str(), target.c_str(), permissions);
  }
  bool remove(const std::string &name) override { return removeFile(name.c_str()); }
  Removal removeIfRead(const std::string &name, const FileIdentity &identity, const std::string &aside) override {
    return platform::removeIfRead(name.c_str(), identity, aside.c_str());
  }
  bool list(const std::string &pattern, std::vector<std::string> &names) override {
    return namesOf(pattern, kArchiveAttribute, names);
  }
  bool listOthers(const std::string &pattern, std::vector<std::string> &names) override {
    return namesOf(pattern, kNotOrdinary, names);
  }
  std::time_t now() override { return std::time(nullptr); }
  bool identify(const std::string &name, FileIdentity &id) override { return identifyName(name.c_str(), id); }
  bool modifiedAt(const std::string &name, std::time_t &when) override {
    return modificationTime(name.c_str(), when);
  }
  bool syncDirectory(const std::string &dir) override { return platform::syncDirectory(dir.c_str()); }
  bool freeBytes(const std::string &dir, std::uint64_t &bytes) override { return platform::freeBytes(dir, bytes); }
  LockOutcome lockDirectory(const std::string &lockName, std::unique_ptr<DirectoryLock> &lock) override {
    return takeLock(lockName, true, lock);
  }
};

}  // namespace

std::string notFollowingMessage(const std::string &name) {
  return "Not following link " + name + ": another user's link in a directory others can write\n";
}

// Goes through the virtual now(), so a file system with its own clock sets the local time too.
std::tm FileSystem::localNow() { return toLocalTime(now()); }

// On a refused link the function returns early, with real still the link's own name and mayReplace
// still true by default, so callers must test mayFollow first. The permissions stay kUnknown.
ReplaceTarget FileSystem::replaceTarget(const std::string &name) {
  ReplaceTarget target;
  target.real = name;
  target.mayFollow = mayFollow(name);
  if (!target.mayFollow) return target;
  target.real = finalTarget(name);
  target.mayReplace = mayReplace(target.real);
  return target;
}

LockOutcome FileSystem::lockDirectory(const std::string &lockName, std::unique_ptr<DirectoryLock> &lock) {
  return takeLock(lockName, false, lock);
}

namespace {

// The directory part of name, separator included; "" for a bare name.
std::string directoryOf(const std::string &name) {
  // "out/list.txt" gives "out/" and "list.txt" gives "". With drives the colon counts as a
  // separator, so "C:list.txt" gives "C:".
  std::size_t at = name.find_last_of(kDirSeparator == '/' ? "/" : "\\/:");
  return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

// Creates the fresh file at path, or beside it under another name when an
// entry that cannot be removed (a directory) holds that one.
std::unique_ptr<File> createFresh(FileSystem &files, std::string &path, const char *mode) {
  std::unique_ptr<File> file = files.create(path, mode);
  // Only a taken name is worth another try; any other error would not go away by removing the
  // entry.
  if (file || errno != EEXIST) return file;
  files.remove(path);
  file = files.create(path, mode);
  // Tries path.1 to path.9 in turn, clearing a leftover of each name first, and stops at the first
  // success or at any error other than EEXIST. Whether a removal worked shows in the create that
  // follows.
  for (char c = '1'; !file && errno == EEXIST && c <= '9'; c++) {
    std::string other = path + "." + c;
    files.remove(other);
    file = files.create(other, mode);
    // The caller replaces and removes by path, so it must learn the name really used.
    if (file) path = other;
  }
  return file;
}

}  // namespace

bool writeReplacing(FileSystem &files, const std::string &fresh, const std::string &target, const char *mode, bool sync,
                    const std::function<bool(File &)> &write, std::string *notices) {
  ReplaceTarget replaced = files.replaceTarget(target);
  if (!replaced.mayFollow) {
    if (notices) {
      *notices += notFollowingMessage(target);
      // The same errno as sayNotFollowing leaves, so the caller sees ELOOP whichever way the
      // message went.
      errno = ELOOP;
    } else {
      sayNotFollowing(target);
    }
    return false;
  }
  if (!replaced.mayReplace) return false;
  // Beside the final file, not beside the link: a rename works only within one file system. With
  // target "a.txt" leading to "/data/a.txt" and fresh "x.new", path is "/data/x.new".
  std::string path = directoryOf(replaced.real) + fresh;
  std::unique_ptr<File> file = createFresh(files, path, mode);
  if (!file) return false;
  bool ok = write(*file);
  // The call stands before "&& ok" here and in the close below, so both run even after a failed
  // write; the other order would skip them.
  ok = (sync ? file->sync() : file->flush()) && ok;
  ok = file->close() && ok;
  file.reset();
  // Only after a close that succeeded, since buffered bytes may fail as late as that; a file cut
  // short must not take the target's place.
  ok = ok && files.replaceAs(path, replaced.real, replaced.permissions);
  if (!ok) files.remove(path);
  return ok;
}

std::string ownFreshName(const std::string &target) {
  std::size_t at = target.find_last_of(kDirSeparator == '/' ? "/" : "\\/:");
  std::string name = at == std::string::npos ? target : target.substr(at + 1);
  // Shared by all threads of the process and atomic, so two calls at once get different numbers.
  // In process 412 the first call for "out/list.txt" gives ".list.txt.412-1.new", the next call
  // ends in "-2.new".
  static std::atomic<unsigned long> taken{0};
  return "." + name + "." + std::to_string(processId()) + "-" + std::to_string(++taken) + ".new";
}

FileSystem &systemFileSystem() {
  // Made at the first call, which the language makes safe between threads, and shared by every
  // caller from then on.
  static SystemFileSystem files;
  return files;
}

namespace {

std::atomic<FileSystem *> clockSource{nullptr};

}  // namespace

FileSystem &clockFiles() {
  // Loaded once, so that the pointer tested is the one used even if another is stored meanwhile.
  FileSystem *files = clockSource.load();
  return files ? *files : systemFileSystem();
}

// Keeps the pointer without owning it: the file system must outlive its use as the clock. Null
// goes back to the system's clock.
void useClockOf(FileSystem *files) { clockSource.store(files); }

}  // namespace platform
