/*
 * Measures text in fixed-width fields and holds the FLAGS word table that sendMsg's kludge writer
 * walks.
 */
#include "msglib/internal.h"

#include <cstring>

#include "platform/platform.h"

namespace msglib {

std::size_t fieldLength(const unsigned char *field, std::size_t width, std::size_t limit) {
  std::size_t n = width < limit ? width : limit;
  // The search stops at n because a full field has no NUL: width 36 and limit 35 then give 35.
  const void *nul = std::memchr(field, 0, n);
  return nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - field) : n;
}

// Table order is the word order of a written FLAGS line. Bits repeat across the two words, so the
// bool must be tested too: extended flags 0x0201 give DIR A/S, not PVT HLD.
const FlagWord kFlagWords[kFlagWordCount] = {
    {"DIR", false, 0x0001}, {"IMM", false, 0x0002}, {"KFS", false, 0x0004}, {"TFS", false, 0x0008},
    {"CFM", false, 0x0010}, {"FPU", false, 0x0020}, {"ZON", false, 0x0040}, {"RCV", false, 0x0080},
    {"HUB", false, 0x0100}, {"A/S", false, 0x0200}, {"XMA", false, 0x0400}, {"LOK", false, 0x0800},
    {"HIR", false, 0x1000}, {"COV", false, 0x2000}, {"SIG", false, 0x4000}, {"LET", false, 0x8000},
    {"PVT", true, 0x0001},  {"HLD", true, 0x0200},  {"CRA", true, 0x0002},  {"K/S", true, 0x0080},
    {"SNT", true, 0x0008},  {"FIL", true, 0x0010},  {"FRQ", true, 0x0800},  {"RRQ", true, 0x1000},
    {"TRS", true, 0x0020},
};

}  // namespace msglib
