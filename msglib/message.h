// Stored-message files (one netmail per "<number>.msg" file): the open
// hook through which the library opens files, messageInfo, which describes
// such a file, and the two builders of attribute and extended-flags words.
#ifndef ETRAIL_MSGLIB_MESSAGE_H
#define ETRAIL_MSGLIB_MESSAGE_H

#include <cstdint>
#include <cstdio>

#include "msglib/addr.h"

// Size of the fixed header in front of a stored message's text.
constexpr int kMsgHeaderSize = 190;

// Attribute word of the header.
constexpr std::uint16_t kAttrPrivate = 0x0001;
constexpr std::uint16_t kAttrCrash = 0x0002;
constexpr std::uint16_t kAttrReceived = 0x0004;
constexpr std::uint16_t kAttrSent = 0x0008;
constexpr std::uint16_t kAttrFileAttached = 0x0010;
constexpr std::uint16_t kAttrInTransit = 0x0020;
constexpr std::uint16_t kAttrOrphan = 0x0040;
constexpr std::uint16_t kAttrKillSent = 0x0080;
constexpr std::uint16_t kAttrLocal = 0x0100;
constexpr std::uint16_t kAttrHold = 0x0200;
constexpr std::uint16_t kAttrFileRequest = 0x0800;
constexpr std::uint16_t kAttrReturnReceiptRequest = 0x1000;
constexpr std::uint16_t kAttrIsReturnReceipt = 0x2000;
constexpr std::uint16_t kAttrAuditRequest = 0x4000;
constexpr std::uint16_t kAttrFileUpdateRequest = 0x8000;

// Status bits that messageInfo reports about the text.
constexpr std::int32_t kStatusOnlyKludges = 0x1;  // no ordinary line after the first
constexpr std::int32_t kStatusEqualLines = 0x2;   // 20 consecutive lines of one length above 40
constexpr std::int32_t kStatusEncrypted = 0x4;    // an ENC kludge

// Opens the named file with a C stream mode and returns the stream, or
// null. The library asks for "rb", "r+b", "wbx" (create; fail when the
// file exists) and, when a hook refuses "wbx" for a name that "rb" finds
// free, "wb". A hook may refuse, count or log opens, but it must open the
// file of the given name: a failed Hudson append cuts the base files back
// by name, and msg2base locks the file behind the msginfo.bbs stream.
typedef std::FILE *(*openfunc)(const char *name, const char *mode);

// The default hook: std::fopen and nothing else.
std::FILE *stdopenfunc(const char *name, const char *mode);

// Describes the stored message in file. Every output buffer may be null:
// header receives the 190 header bytes; to and from (36 bytes) the names,
// subject (72 bytes) the subject, each up to its NUL and cut to fit with a
// NUL; msgid (50 bytes) the MSGID value, the empty text without one; pid
// (100 bytes) the PID value. dest and orig receive the addresses, zones and
// points completed from the INTL, FMPT, TOPT and MSGID kludges; orig's
// zone is defaultZone when nothing names it, dest's zone then orig's.
// intlDest receives the INTL destination when the header addresses
// another system than the final one, else 0:0/0.0. attr receives the
// header's attribute word plus the attributes of a FLAGS kludge, xflags the
// extended flags of that kludge, status the kStatus bits. Only the first
// 64000 bytes of the text are examined. A null hook means stdopenfunc.
//
// Returns 0 when the message was read; 1 when the file cannot be opened
// with "r+b" or is shorter than its header; 2 when there is no memory for
// the text. On 1 and 2 only intlDest and status (both reset) are touched.
int messageInfo(const char *file, char *header, char *to, char *from, char *subject, char *msgid, char *pid, Addr &dest,
                Addr &orig, Addr &intlDest, std::uint16_t &attr, std::uint16_t &xflags, std::int32_t &status,
                openfunc open = nullptr, int defaultZone = 2);

// Sets *attr and *xflags from one-letter codes, letter case ignored:
// attributes P C Y S A T O K L H F Q R U G (0x0001 upward, 0x0400 has no
// letter), extended flags D I E N W X Z V B 0 M J 1 2 3 4 (0x0001 upward).
// Other characters are ignored; a null or empty s gives 0 and 0.
void str2attr(const char *s, std::uint16_t *attr, std::uint16_t *xflags);

// Adds to *xflags and *attr (note the order) the bits of every FLAGS word
// that occurs in s, case-sensitively and also inside longer words:
// DIR IMM KFS TFS CFM FPU ZON RCV HUB A/S XMA LOK HIR COV SIG LET for the
// extended flags, PVT HLD CRA K/S SNT FIL FRQ RRQ TRS for the attributes.
// Bits already set stay set.
void fido___set_add_flags(const char *s, std::uint16_t *xflags, std::uint16_t *attr);

#endif
