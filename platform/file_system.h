// FileSystem: the one seam between the program and the node's files. Every
// open, read, write, sync, replace, removal and directory listing of the
// run, and its clock, go through it, so that a test can put another file
// system in its place (tests/support/file_systems.h fails chosen
// operations). systemFileSystem() is the real one, on the POSIX and Win32
// layers of platform.h.
#ifndef ETRAIL_PLATFORM_FILE_SYSTEM_H
#define ETRAIL_PLATFORM_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "platform/platform.h"

namespace platform {

// An open file, buffered as a C stream is. Destroying it closes it,
// ignoring a failure; call close() where the failure matters.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes; fewer only at the end of the file or on a read
  // error, which failed() then tells.
  virtual std::size_t read(void *data, std::size_t n) = 0;
  // Writes n bytes; false when they could not all be written.
  virtual bool write(const void *data, std::size_t n) = 0;
  // As fseek with SEEK_SET or SEEK_END; false on failure.
  virtual bool seek(long offset, int whence) = 0;
  // The current position, as ftell; -1 when it cannot be told.
  virtual long tell() { return -1; }
  // Hands buffered bytes to the system; false on failure.
  virtual bool flush() = 0;
  // Flushes and asks the system to put the file's data on the disk.
  virtual bool sync() = 0;
  // Flushes and closes; false when either failed. Nothing may be done
  // with the file afterwards.
  virtual bool close() = 0;
  // True once a read or write has failed.
  virtual bool failed() const = 0;
  // The file's identity; false when it cannot be told (a caller then
  // treats the file as changed).
  virtual bool identify(FileIdentity &) { return false; }
  // Before anything else is done with the file: its reads, writes and
  // seeks go to the system as they come, with no buffer of its own, for a
  // file read in large blocks and then held open.
  virtual void unbuffered() {}

  File() = default;
  File(const File &) = delete;
  File &operator=(const File &) = delete;
};

// Threads: open may be called from several threads at once (the packet
// workers each open and read their own packets), and so may the calls of
// writeReplacing (the areas written back at once, each its own files);
// each File given is then used by one thread at a time. Every other call
// comes from one thread at a time: the run's. An implementation must make
// those calls safe under that use; the system's is.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens name with a C stream mode: "rb", "r+b", "wb", "w+b", "w" (text)
  // or "a" (text, appending). Every mode opens only an ordinary file: a
  // FIFO, a device or a directory of that name is refused at once rather
  // than read or waited for. "a" creates a missing file, but never
  // through a symbolic link, and refuses a link that may not be followed
  // (mayFollow). Null on failure; std::bad_alloc when the system had no
  // memory for it, so that a shortage is the run's, not a file's fault.
  virtual std::unique_ptr<File> open(const std::string &name, const char *mode) = 0;
  // Creates name, which must not exist (not even as a symbolic link),
  // with mode "wb" or "w" (text). Null on failure; std::bad_alloc as open.
  virtual std::unique_ptr<File> create(const std::string &name, const char *mode) = 0;
  // The file a symbolic link leads to, else name itself.
  virtual std::string finalTarget(const std::string &name) { return name; }
  // False when name exists and may not be written.
  virtual bool mayReplace(const std::string &) { return true; }
  // False when name is a symbolic link that may not be written through
  // (platform::mayFollowLink).
  virtual bool mayFollow(const std::string &) { return true; }
  // What replacing name needs to know of it (platform::replaceTarget): by
  // default from mayFollow, finalTarget and mayReplace.
  virtual ReplaceTarget replaceTarget(const std::string &name);
  // Replaces target by source in one step, keeping target's permission
  // bits; false on failure, when source is left for the caller.
  virtual bool replace(const std::string &source, const std::string &target) = 0;
  // The same with target's permission bits as replaceTarget told them.
  virtual bool replaceAs(const std::string &source, const std::string &target, int) { return replace(source, target); }
  // Renames source to target, which must not exist; false on failure,
  // and always when target exists.
  virtual bool renameNew(const std::string &source, const std::string &target) {
    return renameNoReplace(source.c_str(), target.c_str());
  }
  // Deletes a file; false on failure.
  virtual bool remove(const std::string &name) = 0;
  // Deletes name only when it is the file identity tells, as
  // platform::removeIfRead does, however files are renamed to name
  // meanwhile. A file system that cannot do so keeps every file.
  virtual Removal removeIfRead(const std::string &, const FileIdentity &, const std::string &) {
    return Removal::kKept;
  }
  // Puts into names the names, without directory, of the ordinary files
  // that match the wildcard pattern ("*" and "?", letter case ignored) in
  // the pattern's directory, in the order of a directory search. False,
  // with no names, when that directory cannot be read.
  virtual bool list(const std::string &pattern, std::vector<std::string> &names) = 0;
  // The same for the entries that are not ordinary files (directories,
  // FIFOs, devices, links that lead nowhere or to such), which list never
  // gives: a run names them where it passes over them. None by default.
  virtual bool listOthers(const std::string &, std::vector<std::string> &names) {
    names.clear();
    return true;
  }
  // Calendar time in seconds.
  virtual std::time_t now() = 0;
  // The identity of the file a name leads to; false when there is none or
  // it cannot be told.
  virtual bool identify(const std::string &, FileIdentity &) { return false; }
  // When the file a name leads to was last written, in the calendar
  // seconds of now(); false when there is none or it cannot be told.
  virtual bool modifiedAt(const std::string &, std::time_t &) { return false; }
  // Takes the DirectoryLock of the current directory and of its lock file
  // lockName without waiting; when the outcome is kHeld, lock holds it
  // for as long as it lives. The system's file system holds it on the
  // descriptor of standard input, which the program never reads; others
  // keep standard input.
  virtual LockOutcome lockDirectory(const std::string &lockName, std::unique_ptr<DirectoryLock> &lock);
  // Makes the directory dir, as platform::makeReadableDirectory.
  virtual bool makeReadableDirectory(const std::string &dir) { return platform::makeReadableDirectory(dir.c_str()); }
  // Puts the entries of a directory ("" for the current one) on the disk;
  // false when that cannot be done.
  virtual bool syncDirectory(const std::string &) { return false; }
  // The bytes that may still be written on the disk of a directory ("" for
  // the current one), as platform::freeBytes; false when that cannot be
  // told.
  virtual bool freeBytes(const std::string &, std::uint64_t &) { return false; }

  // now() as local date and time.
  std::tm localNow();

  FileSystem() = default;
  FileSystem(const FileSystem &) = delete;
  FileSystem &operator=(const FileSystem &) = delete;
};

// The operating system's files and clock.
FileSystem &systemFileSystem();

// The clock of the code that is given no FileSystem: the foundation
// classes (kDate's today, fidodate) and the message library. It is the
// now() of the file system last handed to useClockOf, the system's while
// none is; a test pins the time with a file system of its own. Set it
// while no other thread reads it.
FileSystem &clockFiles();
void useClockOf(FileSystem *files);

// The message, with its line end, of a link that is not followed because
// mayFollow refuses it.
std::string notFollowingMessage(const std::string &name);

// Writes a whole file with write and puts it in target's place, so that
// target is always its old or its new content: the bytes go to a file
// named fresh (a name without directory) that is created new beside the
// file target leads to (a symbolic link is written through: its final
// file is replaced, the link stays, unless it may not be followed: then
// "Not following link %s: ..." is said on standard error and nothing is
// written), in mode "wb" or "w". A leftover or
// foreign entry of that name is removed first, or another name beside it
// taken. With sync the data is on the disk before the replace. A target
// this process may not write is not replaced. On any failure the fresh
// file is removed and target is left as it was; false. With notices, the
// "Not following link" text is appended there rather than said.
bool writeReplacing(FileSystem &files, const std::string &fresh, const std::string &target, const char *mode, bool sync,
                    const std::function<bool(File &)> &write, std::string *notices = nullptr);

// A fresh name for writeReplacing that no other process uses at the same
// time: ".NAME.PID-N.new" for the file name of target (without directory),
// N counting the names this process took,
// so that writers that do not share a lock (two exports to one file, two
// maps into one directory) never remove or write each other's file. A
// writer that dies leaves it behind; no other writer takes its name.
std::string ownFreshName(const std::string &target);

}  // namespace platform

#endif
