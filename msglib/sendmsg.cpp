#include "msglib/sendmsg.h"

#include <cstdio>
#include <cstring>

#include "lib/bytes.h"
#include "lib/log.h"
#include "msglib/internal.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kNameMax = 35;
constexpr std::size_t kSubjectMax = 71;
// Bounds the search for a free number when other writers keep taking them.
constexpr int kMaxCreateAttempts = 1000;

char resultBuffer[kSendMsgPathSize];

bool messagePath(const char *dir, std::uint32_t number, char *out) {
  const char separator[2] = {platform::kDirSeparator, '\0'};
  const char *join = platform::endsWithSeparator(dir) ? "" : separator;
  int n = std::snprintf(out, kSendMsgPathSize, "%s%s%lu.msg", dir, join, static_cast<unsigned long>(number));
  return n >= 0 && n < kSendMsgPathSize;
}

// Creates the first message file from number upward that does not exist
// yet; path receives its name. A name that "rb" cannot open is free: when
// "wbx" failed on it, the hook refused that mode, and its "wb" creates
// the file instead (which a file made in between by another writer does
// not survive). Null when a free name cannot be created either way.
std::FILE *createMessage(const char *dir, std::uint32_t number, openfunc open, char *path) {
  for (int attempt = 0; attempt < kMaxCreateAttempts && number != 0; attempt++, number++) {
    if (!messagePath(dir, number, path)) return nullptr;
    if (std::FILE *f = open(path, "wbx")) return f;
    std::FILE *existing = open(path, "rb");
    if (!existing) return open(path, "wb");
    std::fclose(existing);
  }
  return nullptr;
}

void putText(unsigned char *field, const char *s, std::size_t max) {
  if (!s) return;
  std::size_t n = std::strlen(s);
  std::memcpy(field, s, n < max ? n : max);
}

void fillHeader(unsigned char *head, const char *from, const char *to, const Addr &orig, const Addr &dest,
                const char *subject, std::uint16_t attr) {
  namespace hdr = msglib::hdr;
  std::memset(head, 0, kMsgHeaderSize);
  putText(head + hdr::kFrom, from, kNameMax);
  putText(head + hdr::kTo, to, kNameMax);
  putText(head + hdr::kSubject, subject, kSubjectMax);
  putText(head + hdr::kDate, fidodate(), hdr::kDateWidth - 1);
  put16(head + hdr::kDestNode, dest.node);
  put16(head + hdr::kOrigNode, orig.node);
  put16(head + hdr::kOrigNet, orig.net);
  put16(head + hdr::kDestNet, dest.net);
  put16(head + hdr::kAttr, attr);
}

// Writes to a stream and remembers whether every write succeeded.
class Writer {
 public:
  explicit Writer(std::FILE *f) : f_(f) {}
  void bytes(const void *p, std::size_t n) {
    if (ok_ && std::fwrite(p, 1, n, f_) != n) ok_ = false;
  }
  void text(const char *s) { bytes(s, std::strlen(s)); }
  // Formats numbers only; outside text goes through text().
  template <typename... Args>
  void format(const char *fmt, Args... args) {
    char line[64];
    int n = std::snprintf(line, sizeof line, fmt, args...);
    if (n < 0 || n >= static_cast<int>(sizeof line)) ok_ = false;
    if (ok_) bytes(line, static_cast<std::size_t>(n));
  }
  void fail() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  std::FILE *f_;
  bool ok_ = true;
};

void writeFlags(Writer &out, std::uint16_t xflags) {
  if (!xflags) return;
  out.text("\001FLAGS");
  for (const msglib::FlagWord &w : msglib::kFlagWords) {
    if (w.attribute || !(xflags & w.bit)) continue;
    out.text(" ");
    out.text(w.word);
  }
  out.text("\r");
}

void writeTextKludge(Writer &out, const char *name, const char *value) {
  if (!value || !*value) return;
  out.text(name);
  out.text(value);
  out.text("\r");
}

void writeKludges(Writer &out, const Addr &orig, const Addr &dest, std::uint16_t xflags, std::uint32_t serial,
                  const char *pid, const char *reply) {
  if (dest.point) out.format("\001TOPT %u\r", static_cast<unsigned>(dest.point));
  if (orig.point) out.format("\001FMPT %u\r", static_cast<unsigned>(orig.point));
  out.format("\001INTL %u:%u/%u %u:%u/%u\r", static_cast<unsigned>(dest.zone), static_cast<unsigned>(dest.net),
             static_cast<unsigned>(dest.node), static_cast<unsigned>(orig.zone), static_cast<unsigned>(orig.net),
             static_cast<unsigned>(orig.node));
  writeFlags(out, xflags);
  Addr origin(orig);
  const char *originText = origin;
  if (!originText) {
    out.fail();
    return;
  }
  out.text("\001MSGID: ");
  out.text(originText);
  out.format(" %08lx\r", static_cast<unsigned long>(serial));
  writeTextKludge(out, "\001REPLY: ", reply);
  writeTextKludge(out, "\001PID: ", pid);
}

}  // namespace

char *sendMsg(const char *dir, const char *from, const char *to, const Addr &orig, const Addr &dest,
              const char *subject, std::uint16_t attr, std::uint16_t xflags, const char *text, const char *pid,
              const char *reply, openfunc open) {
  if (!open) open = stdopenfunc;
  if (!dir) return nullptr;
  std::int32_t highest = fido___maxmsgin(dir);
  if (highest == -1) return nullptr;
  // Taken before the file exists, so that a failure leaves nothing behind.
  const std::uint32_t serial = fido___msgid();
  if (!serial) return nullptr;
  char path[kSendMsgPathSize];
  std::FILE *f = createMessage(dir, static_cast<std::uint32_t>(highest) + 1u, open, path);
  if (!f) return nullptr;

  unsigned char head[kMsgHeaderSize];
  fillHeader(head, from, to, orig, dest, subject, attr);
  Writer out(f);
  out.bytes(head, sizeof head);
  if (out.ok()) writeKludges(out, orig, dest, xflags, serial, pid, reply);
  if (text && *text) out.bytes(text, std::strlen(text) + 1);
  bool closed = std::fclose(f) == 0;
  if (!out.ok() || !closed) {
    platform::removeFile(path);
    return nullptr;
  }
  std::memcpy(resultBuffer, path, sizeof resultBuffer);
  return resultBuffer;
}
