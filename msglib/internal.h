// Helpers shared by the message library's sources; not part of its
// interface.
#ifndef ETRAIL_MSGLIB_INTERNAL_H
#define ETRAIL_MSGLIB_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace msglib {

// Offsets of the stored-message header fields.
namespace hdr {
constexpr int kFrom = 0;
constexpr int kTo = 36;
constexpr int kSubject = 72;
constexpr int kDate = 144;
constexpr int kTimesRead = 164;
constexpr int kDestNode = 166;
constexpr int kOrigNode = 168;
constexpr int kCost = 170;
constexpr int kOrigNet = 172;
constexpr int kDestNet = 174;
constexpr int kReplyTo = 184;
constexpr int kAttr = 186;
constexpr int kNextReply = 188;
constexpr int kNameWidth = 36;
constexpr int kSubjectWidth = 72;
constexpr int kDateWidth = 20;
}  // namespace hdr

// Length of the text in a field of width bytes: up to its NUL, at most
// width and at most limit.
std::size_t fieldLength(const unsigned char *field, std::size_t width, std::size_t limit);

// One FLAGS kludge word with the bit it stands for in the extended-flags
// word (first sixteen) or in the attribute word (last nine).
struct FlagWord {
  const char *word;
  bool attribute;
  std::uint16_t bit;
};
constexpr int kFlagWordCount = 25;
extern const FlagWord kFlagWords[kFlagWordCount];

// MSGID serials (fido___msgid). The top five bits are all set: a band
// that the library's earlier serials, which carried a process tag of 0 to
// 30 there, never used. The low 27 bits are a count shared by the
// processes through the serial state file: one up per serial, and never
// behind the calendar time in seconds (modulo 2^27). A serial thus comes
// again only once the seconds passed and the serials given since add up
// to 2^27: not within three years while fewer than 39 million serials are
// given in them.
constexpr std::uint32_t kSerialBand = 0xF8000000u;
constexpr std::uint32_t kSerialCountMask = ~kSerialBand;
// How far the count may run ahead of the clock (about 194 days of
// seconds). A count further ahead than that is taken for one that fell
// behind (a state file restored from long ago, a clock set forward and
// back), and the clock's count is given.
constexpr std::uint32_t kSerialMaxLead = std::uint32_t{1} << 24;
// The serial after last (0 when none was given) at time now: last's count
// one up while that is ahead of the clock's count, or equal to it, by less
// than kSerialMaxLead, else the clock's count. 0 when last's next count is
// exactly kSerialMaxLead ahead: taking the clock's then would repeat
// serials given in the past 194 days.
std::uint32_t serialAfter(std::uint32_t last, std::time_t now);
// Reads the content of the serial state file into last: 0 for an empty
// file, the serial for eight lower-case hexadecimal digits of the band
// and a line feed. False for anything else.
bool readSerialState(const std::string &content, std::uint32_t &last);
// The content of the state file after serial was given.
std::string serialState(std::uint32_t serial);
// The state file's name in a directory (the shared one, or the user's own
// of earlier versions).
constexpr const char *kSerialStateName = "msgid.seq";
// The environment variable that names the shared state directory.
constexpr const char *kSerialDirVariable = "FIDOMSG_STATE_DIR";

}  // namespace msglib

#endif
