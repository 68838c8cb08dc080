// What updateStateFile (platform.h) needs of each system; for the
// platform layer only.
#ifndef ETRAIL_PLATFORM_STATE_FILE_H
#define ETRAIL_PLATFORM_STATE_FILE_H

#include <cstdint>
#include <cstdio>

namespace platform {
namespace state {

// Opens name as a binary stream for reading and writing, creating it
// empty (POSIX mode 0600) when it is missing, not through a symbolic link
// (Windows: a reparse point), and only when it is an ordinary file with
// one hard link; on Windows others can neither remove nor rename it while
// it is open. A file created with groupWritable gets POSIX mode 0660.
// Null otherwise.
std::FILE *open(const char *name, bool groupWritable);

// True when name still leads to the file of the open stream f: nobody
// removed the name or gave it to another file since f was opened.
bool stillNamed(std::FILE *f, const char *name);

// Cuts the file of a flushed stream to size bytes. False on failure.
bool cut(std::FILE *f, std::uint64_t size);

}  // namespace state
}  // namespace platform

#endif
