// Addr: a FidoNet address with its text form; fido___msgid, the serial
// numbers of MSGID kludges; fido___maxmsgin, the highest stored-message
// number of a directory.
#ifndef ETRAIL_MSGLIB_ADDR_H
#define ETRAIL_MSGLIB_ADDR_H

#include <cstdint>

// zone:net/node.point, each number kept modulo 65536.
class Addr {
 public:
  std::uint16_t zone;
  std::uint16_t net;
  std::uint16_t node;
  std::uint16_t point;
  // Owned text form, null until operator char * first asks for it.
  char *text;

  Addr();
  // Copies the numbers only; the copy has no text yet.
  Addr(const Addr &other);
  ~Addr();

  // Releases the text, then stores the low 16 bits of each number.
  void set(unsigned long zone, unsigned long net, unsigned long node, unsigned long point = 0);
  // Releases the text, then parses "zone:net/node" or "zone:net/node.point"
  // after leading white space; text behind the last number is ignored.
  // Anything else (missing zone or node, signs, a null or empty string, a
  // number of more than 39 digits) gives 0:0/0.0.
  void set(const char *s);
  // Releases the text; the numbers stay.
  void destroy();
  // Releases the text, then copies the numbers.
  Addr &operator=(const Addr &other);

  // "zone:net/node", with ".point" when the point is not 0, rewritten on
  // every call into the owned text. The pointer stays valid until the next
  // set, operator=, destroy or the end of the Addr. Null when no memory.
  operator char *();

  std::uint16_t z() const { return zone; }
  std::uint16_t n() const { return net; }
  std::uint16_t f() const { return node; }
  std::uint16_t p() const { return point; }
};

// The next MSGID serial of this process. The top 5 bits tag the process
// (platform::processTag), so that two processes started in the same
// second get different serials; the low 27 bits start at the calendar time
// in seconds of the first call (modulo 2^27) and every further call counts
// them one up, the tag kept. A process's serials thus increase by one and
// come round only after 2^27 of them, and a later process of the same tag
// repeats none of them for four years and three months as long as the
// earlier one took no more serials than seconds passed between their
// starts (msglib/README.md).
std::uint32_t fido___msgid();

// The highest number among the "*.msg" files of dir (letter case ignored),
// read from the leading decimal digits of each name (12abc.msg counts as
// 12); names without a leading digit, or whose number does not fit in 32
// bits, are skipped. 0 when there is none; -1 when dir is null or cannot
// be entered. The number 4294967295 comes back as -1 too. The working
// directory is changed during the call and restored before it returns.
std::int32_t fido___maxmsgin(const char *dir);

#endif
