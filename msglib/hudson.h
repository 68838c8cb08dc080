// msg2base: appends a stored message to a Hudson message base, the five
// files msginfo.bbs, msgidx.bbs, msgtoidx.bbs, msghdr.bbs and msgtxt.bbs of
// one directory.
#ifndef ETRAIL_MSGLIB_HUDSON_H
#define ETRAIL_MSGLIB_HUDSON_H

#include "msglib/message.h"

// Results of msg2base. Every result but kBaseAdded leaves the base files
// as they were before the call.
enum : int {
  kBaseAdded = 0,         // the message was added
  kBaseNoMessage = 1,     // message file cannot be opened or is shorter than its header
  kBaseNoMemory = 2,      // no memory for the names of the base files
  kBaseCannotOpen = 3,    // one of the five base files cannot be opened
  kBaseFailed = 4,        // msginfo.bbs cannot be locked, the base is not whole or disagrees with
                          // msginfo.bbs, or a read or write failed; base left or put back as it was
  kBaseNullArgument = 5,  // message file or base directory is null
  kBaseBadBoard = 6,      // board outside 1 to 200
};

// Appends the stored message in msgFile to board (1 to 200) of the Hudson
// base in baseDir. All files are opened with "r+b" through open (null means
// stdopen); the base must exist. For the whole update the call holds an
// exclusive lock on msginfo.bbs (platform::FileLock on its stream), so
// that writers which lock it as well never interleave; it waits for the
// lock of another. It then refuses (kBaseFailed) a base that is not whole
// or disagrees with msginfo.bbs: msginfo.bbs must be one 406-byte record,
// the other files whole records and blocks, msgidx.bbs, msgtoidx.bbs and
// msghdr.bbs one record per message, the index's messages that are not
// deleted (number 0xFFFF) as many as msginfo.bbs counts in total and per
// board, none numbered above its highest, the last header must describe
// the last index record, and every header must have text of one block or
// more inside msgtxt.bbs, every block of which some header's text covers
// (no block behind all of them).
// The message gets the base's highest number plus one (a base whose
// highest is 65534 is refused: 65535 in the index marks a deleted
// message); the counters of msginfo.bbs grow by one, its lowest number
// stays. The header record takes nets, nodes, cost, names, subject and
// date from the message's header, the zones from messageInfo once the
// call's own stream of the message is closed (0 when it cannot describe
// the message), and msgAttr and netAttr as given. The text (all bytes behind the header) goes into
// 256-byte blocks of at most 255 bytes each, the last one shorter than
// 255. Unused bytes of string fields and blocks are 0. Returns one of the
// kBase results.
int msg2base(const char *msgFile, const char *baseDir, int board, openfunc open = nullptr, unsigned char msgAttr = 0,
             unsigned char netAttr = 0);

// The default hook of msg2base: std::fopen and nothing else.
std::FILE *stdopen(const char *name, const char *mode);

#endif
