/*
 * Turns a stored message into addresses, flag words and findings about its text. messageInfo reads
 * header and text, closes the stream and then works on the copy in memory: header fields first,
 * then the kludges that refine them. Kludges are found by plain string search, so the text must
 * end with a NUL, and a NUL inside it hides what follows. The search for FLAGS words is shared
 * with fido___set_add_flags, while str2attr works from single letters.
 */
#include "msglib/message.h"

#include <algorithm>
#include <cstring>

#include "lib/str.h"
#include "lib/bytes.h"
#include "msglib/internal.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {


constexpr int kMaxText = 64000;
// Sizes of the callers' buffers, closing NUL included. The copying functions cannot check the real
// size, so raising one of these overruns callers that still pass the old size.
constexpr std::size_t kNameBuffer = 36;
constexpr std::size_t kSubjectBuffer = 72;
constexpr std::size_t kMsgidBuffer = 50;
constexpr std::size_t kPidBuffer = 100;
constexpr int kEqualLinesNeeded = 20;
constexpr long kEqualLineMinLength = 41;

struct Numbers {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a signed decimal number after optional blanks and keeps its low 16
// bits; p moves behind it. Kludge values never continue on the next line.
bool readNumber(const char *&p, std::uint16_t &value) {
  const char *q = p;
  while (isBlank(*q)) q++;
  bool negative = *q == '-';
  if (*q == '+' || *q == '-') q++;
  // Returns before p or value is touched, so after a failed read the caller still stands where it
  // was.
  if (!isDigit(*q)) return false;
  // Unsigned arithmetic wraps without harm to the low 16 bits: 65537 gives 1 and -1 gives 65535.
  std::uint32_t v = 0;
  for (; isDigit(*q); q++) v = v * 10u + static_cast<std::uint32_t>(*q - '0');
  if (negative) v = 0u - v;
  value = static_cast<std::uint16_t>(v & 0xFFFFu);
  p = q;
  return true;
}

// Reads numbers by a pattern in which '#' is a number, a blank any run of
// blanks and every other character itself. Returns how many were read
// before the first mismatch.
int scanNumbers(const char *p, const char *pattern, std::uint16_t *out) {
  int count = 0;
  for (; *pattern; pattern++) {
    if (*pattern == '#') {
      // out needs one slot for each '#'. Slots past the returned count are not written, so callers
      // must compare the count before they use them.
      if (!readNumber(p, out[count])) break;
      count++;
    } else if (*pattern == ' ') {
      while (isBlank(*p)) p++;
    } else if (*p == *pattern) {
      p++;
    } else {
      break;
    }
  }
  return count;
}

// The text right behind the first occurrence of kludge, or null.
const char *afterKludge(const char *text, const char *kludge) {
  const char *at = std::strstr(text, kludge);
  return at ? at + std::strlen(kludge) : nullptr;
}

// Gives 0 both for a missing kludge and for one without a readable number, so messageInfo then has
// point 0.
std::uint16_t kludgeNumber(const char *text, const char *kludge) {
  const char *p = afterKludge(text, kludge);
  std::uint16_t value = 0;
  if (p && scanNumbers(p, "#", &value) == 1) return value;
  return 0;
}

void copyField(char *out, std::size_t size, const unsigned char *field, std::size_t width) {
  if (!out) return;
  // size - 1 keeps a byte for the NUL: a name that fills all 36 bytes is cut to 35.
  std::size_t n = msglib::fieldLength(field, width, size - 1);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// The INTL kludge names the destination first, then the origin. With "1:2/3 4:5/6" the origin
// becomes 4:5/6. If the header's destination is 2/3, it just gets zone 1; otherwise the header
// names a system on the way, so intl receives 1:2/3 with the destination's point, and dest takes
// zone 4 and point 0. When the INTL kludge does not yield six numbers, the MSGID may supply the
// origin's zone, but only if its net, node and point match the origin's.
void completeFromIntl(const char *text, Numbers &dest, Numbers &orig, Numbers &intl) {
  const char *p = afterKludge(text, "\001INTL ");
  if (!p) return;
  std::uint16_t v[6];
  if (scanNumbers(p, "#:#/# #:#/#", v) == 6) {
    orig.zone = v[3];
    orig.net = v[4];
    orig.node = v[5];
    if (dest.net == v[1] && dest.node == v[2]) {
      dest.zone = v[0];
    } else {
      intl.zone = v[0];
      intl.net = v[1];
      intl.node = v[2];
      intl.point = dest.point;
      dest.zone = orig.zone;
      dest.point = 0;
    }
    return;
  }
  const char *id = afterKludge(text, "\001MSGID: ");
  if (id && scanNumbers(id, "#:#/#.#", v) == 4 && v[1] == orig.net && v[2] == orig.node && v[3] == orig.point)
    orig.zone = v[0];
}

// Judges each line by the character behind a CR, so the text in front of the first CR is not
// examined, and a text without any CR gives true.
bool onlyKludgeLines(const char *text) {
  for (const char *cr = std::strchr(text, '\r'); cr; cr = std::strchr(cr + 1, '\r')) {
    char next = cr[1];
    if (next != '\0' && next != '\001' && next != '\n') return false;
  }
  return true;
}

// Measures the lines between two CRs; what stands before the first or after the last is left out.
// last starts at -1, which no length equals, so the first line begins a run of 1.
bool twentyEqualLines(const char *text) {
  const char *cr = std::strchr(text, '\r');
  long last = -1;
  int run = 0;
  while (cr) {
    const char *end = std::strchr(cr + 1, '\r');
    if (!end) break;
    long length = end - (cr + 1);
    run = length == last ? run + 1 : 1;
    last = length;
    if (run >= kEqualLinesNeeded && length >= kEqualLineMinLength) return true;
    cr = end;
  }
  return false;
}

bool encrypted(const char *text) {
  const char *p = afterKludge(text, "\001ENC");
  // strchr also finds the NUL that closes its set, so the end of the text has to be ruled out
  // first.
  return p && *p != '\0' && std::strchr(" \r\n\t:", *p);
}

bool containsIn(const char *begin, const char *end, const char *word) {
  // The range may end in the middle of a longer text, where strstr would run on into later lines.
  return std::search(begin, end, word, word + std::strlen(word)) != end;
}

void addFlagWords(const char *begin, const char *end, std::uint16_t &xflags, std::uint16_t &attr) {
  for (const msglib::FlagWord &w : msglib::kFlagWords) {
    if (!containsIn(begin, end, w.word)) continue;
    if (w.attribute)
      attr |= w.bit;
    else
      xflags |= w.bit;
  }
}

void readFlags(const char *text, std::uint16_t &xflags, std::uint16_t &attr) {
  // xflags is cleared even without a FLAGS kludge, while attr only gains bits; the caller must
  // have set attr before.
  xflags = 0;
  const char *start = std::strstr(text, "\001FLAGS ");
  if (!start) return;
  const char *end = std::strchr(start, '\r');
  if (!end) end = start + std::strlen(start);
  addFlagWords(start, end, xflags, attr);
}

bool endsMsgidPart(char c) { return c == '\0' || c == '\001' || c == '\r' || c == '\n'; }

// Address, the blanks behind it and eight bytes of serial, never past the
// end of the kludge's line.
void copyMsgid(const char *text, char *out) {
  std::size_t n = 0;
  const char *p = afterKludge(text, "\001MSGID: ");
  if (p) {
    const std::size_t room = kMsgidBuffer - 1;
    while (*p == ' ') p++;
    while (n < room && !endsMsgidPart(*p) && *p != ' ') out[n++] = *p++;
    while (n < room && *p == ' ') out[n++] = *p++;
    // Address and blanks have already used up part of room, so a long address shortens the serial
    // or leaves none.
    for (int i = 0; i < 8 && n < room && !endsMsgidPart(*p); i++) out[n++] = *p++;
  }
  out[n] = '\0';
}

void copyPid(const char *text, char *out) {
  std::size_t n = 0;
  const char *p = afterKludge(text, "\001PID:");
  if (p) {
    while (*p == ' ') p++;
    while (n < kPidBuffer - 1 && *p != '\0' && *p != '\r' && *p != '\001') out[n++] = *p++;
  }
  out[n] = '\0';
}

void setAddr(Addr &a, const Numbers &v) { a.set(v.zone, v.net, v.node, v.point); }

}  // namespace

std::FILE *stdopenfunc(const char *name, const char *mode) {
  // Requests for "wbx" go to createRegular with plain "wb"; other modes reach fopen unchanged.
  if (std::strcmp(mode, "wbx") == 0) return platform::createRegular(name, "wb");
  return std::fopen(name, mode);
}

int messageInfo(const char *file, char *header, char *to, char *from, char *subject, char *msgid, char *pid, Addr &dest,
                Addr &orig, Addr &intlDest, std::uint16_t &attr, std::uint16_t &xflags, std::int32_t &status,
                openfunc open, int defaultZone) {
  namespace hdr = msglib::hdr;
  intlDest.set(0, 0, 0, 0);
  status = 0;
  if (!open) open = stdopenfunc;
  if (!file) return 1;
  std::FILE *f = open(file, "r+b");
  if (!f) return 1;
  unsigned char head[kMsgHeaderSize];
  if (std::fread(head, 1, sizeof head, f) != sizeof head) {
    std::fclose(f);
    return 1;
  }
  char *text = newStr(kMaxText);
  if (!text) {
    std::fclose(f);
    return 2;
  }
  std::size_t length = std::fread(text, 1, kMaxText, f);
  text[length] = '\0';
  std::fclose(f);

  if (header) std::memcpy(header, head, sizeof head);
  copyField(to, kNameBuffer, head + hdr::kTo, hdr::kNameWidth);
  copyField(from, kNameBuffer, head + hdr::kFrom, hdr::kNameWidth);
  copyField(subject, kSubjectBuffer, head + hdr::kSubject, hdr::kSubjectWidth);

  Numbers d, o, intl;
  d.net = get16(head + hdr::kDestNet);
  d.node = get16(head + hdr::kDestNode);
  o.net = get16(head + hdr::kOrigNet);
  o.node = get16(head + hdr::kOrigNode);
  o.point = kludgeNumber(text, "\001FMPT ");
  d.point = kludgeNumber(text, "\001TOPT ");
  // Needs the nets, nodes and points set above, because it compares them with the kludges and
  // moves the destination's point.
  completeFromIntl(text, d, o, intl);
  // The default comes after the kludges so that it cannot hide a zone they name, and orig goes
  // before dest, which inherits from it: with defaultZone 2 and no zone found, both become 2.
  if (o.zone == 0) o.zone = static_cast<std::uint16_t>(static_cast<unsigned>(defaultZone) & 0xFFFFu);
  if (d.zone == 0) d.zone = o.zone;
  setAddr(dest, d);
  setAddr(orig, o);
  setAddr(intlDest, intl);

  if (onlyKludgeLines(text)) status |= kStatusOnlyKludges;
  if (twentyEqualLines(text)) status |= kStatusEqualLines;
  // Must precede readFlags, which adds its attribute bits to this value.
  attr = get16(head + hdr::kAttr);
  readFlags(text, xflags, attr);
  if (encrypted(text)) status |= kStatusEncrypted;
  if (msgid) copyMsgid(text, msgid);
  if (pid) copyPid(text, pid);
  delete[] text;
  return 0;
}

void str2attr(const char *s, std::uint16_t *attr, std::uint16_t *xflags) {
  // A letter's position is its bit number. The NUL holds the place of bit 10, which has no letter,
  // so that F lands on bit 11, 0x0800.
  static const char kAttrLetters[] = "PCYSATOKLH\0FQRUG";
  static const char kFlagLetters[] = "DIENWXZVB0MJ1234";
  if (attr) *attr = 0;
  if (xflags) *xflags = 0;
  // With only one of the two words given, that word has been set to 0 and the letters are not
  // read.
  if (!s || !attr || !xflags) return;
  for (; *s; s++) {
    char c = ascii::upper(*s);
    for (int bit = 0; bit < 16; bit++) {
      std::uint16_t value = static_cast<std::uint16_t>(1u << bit);
      if (kAttrLetters[bit] && c == kAttrLetters[bit]) *attr |= value;
      if (c == kFlagLetters[bit]) *xflags |= value;
    }
  }
}

void fido___set_add_flags(const char *s, std::uint16_t *xflags, std::uint16_t *attr) {
  if (!s || !xflags || !attr) return;
  addFlagWords(s, s + std::strlen(s), *xflags, *attr);
}
