// sendMsg: posts a netmail as a new stored-message file.
#ifndef ETRAIL_MSGLIB_SENDMSG_H
#define ETRAIL_MSGLIB_SENDMSG_H

#include <cstdint>

#include "lib/filename.h"
#include "msglib/addr.h"
#include "msglib/message.h"

// Size of the buffer that receives the name of the file last posted,
// terminator included: a path buffer of the build.
constexpr int kSendMsgPathSize = kPathBufferSize;

// Writes a new message file "<number>.msg" into dir, numbered one above the
// highest there (fido___maxmsgin). The file is created exclusively
// ("wbx"): when a file of that number appears in the meantime, the next
// number is taken. A hook that refuses "wbx" gets "wb" for a number whose
// file "rb" cannot open; a file another writer creates between those two
// opens is then overwritten.
// The header gets from (sender, at most 35 characters), to (addressee, at
// most 35), subject (at most 71), the current fidodate, the nets and nodes
// of orig and dest, and attr. The kludge lines TOPT (dest point not 0),
// FMPT (orig point not 0), INTL (always), FLAGS (xflags not 0), MSGID
// (orig and a fido___msgid serial), REPLY and PID (when given and not
// empty) follow in this order, each ended by CR; then text with its NUL
// when it is given and not empty. Null names and subject are empty.
// A null hook means stdopenfunc.
//
// Returns the file's path (dir, a separator unless dir ends in one, the
// file name) in a library buffer overwritten by the next call. Null when
// nothing was posted: dir is null or cannot be entered, the path would
// not fit in kSendMsgPathSize, fido___msgid gives no serial (0), the file
// cannot be created, or a write fails (the partial file is then removed). The working directory is the
// same after the call as before it.
char *sendMsg(const char *dir, const char *from, const char *to, const Addr &orig, const Addr &dest,
              const char *subject, std::uint16_t attr, std::uint16_t xflags, const char *text, const char *pid,
              const char *reply, openfunc open = nullptr);

#endif
