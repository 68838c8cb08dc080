// Helpers shared by the message library's sources; not part of its
// interface.
#ifndef ETRAIL_MSGLIB_INTERNAL_H
#define ETRAIL_MSGLIB_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>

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

// True when a file name can follow dir directly: dir ends with a directory
// separator, or with the colon of a drive where there are drives.
bool endsWithSeparator(const char *dir);

// One FLAGS kludge word with the bit it stands for in the extended-flags
// word (first sixteen) or in the attribute word (last nine).
struct FlagWord {
  const char *word;
  bool attribute;
  std::uint16_t bit;
};
constexpr int kFlagWordCount = 25;
extern const FlagWord kFlagWords[kFlagWordCount];

// MSGID serials (fido___msgid): bits 27 to 31 hold the process's tag
// (platform::processTag, 0 to 30), so that processes started in the same
// second differ; bits 0 to 26 count from the calendar time in seconds of
// the process's first serial, one up per serial, and come round again only
// after 2^27 seconds (four years and three months).
constexpr int kSerialTimeBits = 27;
constexpr std::uint32_t kSerialTimeMask = (std::uint32_t{1} << kSerialTimeBits) - 1;
constexpr unsigned long kSerialTags = 31;
// The first serial of a process with that tag (taken modulo 31), taken at
// time now.
std::uint32_t firstSerial(std::time_t now, unsigned long processTag);
// The serial after serial: the count one up (round within its 27 bits),
// the tag kept.
std::uint32_t nextSerial(std::uint32_t serial);

}  // namespace msglib

#endif
