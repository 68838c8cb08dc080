// The whole-file lock of FileLock, shared by the POSIX layer's locks.
#ifndef ETRAIL_PLATFORM_POSIX_LOCK_H
#define ETRAIL_PLATFORM_POSIX_LOCK_H

namespace platform {
namespace posix {

// Write-locks every byte of fd (also those past its end), as an
// open-file-description lock where the system has them; ofd tells which
// kind was taken. False, errno set, when the lock is refused (EAGAIN or
// EACCES: another holder has it).
bool lockWhole(int fd, bool wait, bool &ofd);

}  // namespace posix
}  // namespace platform

#endif
