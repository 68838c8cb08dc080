/*
 * Asks the file system for the directory's lock and turns each outcome into a status.
 */
#include "driver/directory_lock.h"

namespace {

const char kLockName[] = "etrail.bsy";

}  // namespace

Status lockRunDirectory(Run &run, const std::string &runDir) {
  // The lock name is relative, so the caller must already have entered the directory; runDir only
  // words the last message.
  platform::LockOutcome outcome = run.files.lockDirectory(kLockName, run.directoryLock);
  if (outcome.kind == platform::LockOutcome::kHeld) return Status::kDone;
  if (outcome.kind == platform::LockOutcome::kBusy) {
    run.complain(true, "Busy: another run holds %s\n", kLockName);
    return Status::kBusy;
  }
  run.complain(true, "Can not lock %s: %s\n", outcome.ofDirectory ? runDir.c_str() : kLockName,
               outcome.reason.c_str());
  return Status::kNoLock;
}
